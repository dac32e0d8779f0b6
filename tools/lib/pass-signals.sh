# shellcheck shell=bash
# Sourced by every script that stands between the user and a program it runs
# (./play, ./test, tools/build.sh, tools/with-display.sh,
# tools/run-unattended.sh, tools/endurance.sh, tools/fuzz.sh,
# tools/update-production-goldens.sh, tools/sanitize-threads.sh): SIGINT,
# SIGTERM and SIGHUP sent to the script are passed on to the programs it has
# started here, and the script ends only once they have ended, with their
# status. Without this, a script waiting on a program dies of the signal at
# once (or, with a trap, runs it only after the program's own end), and the
# program plays on.
#
# A terminal sends Ctrl+C (SIGINT) and a hang-up (SIGHUP) to its whole
# foreground process group: the script and the programs it runs then get the
# signal each, the programs once more from the script, and each script of a
# chain once more from the script above it.
#
#   run_passing_signals COMMAND [ARGUMENT...]
#       Runs the command, passing the signals on, and returns its status.
#   pass_signals_start COMMAND [ARGUMENT...]
#       Starts the command and returns at once; its process id is in
#       $pass_signals_pid. Several may run side by side: each gets the signals.
#   run_passing_signals --group COMMAND [ARGUMENT...] (and pass_signals_start)
#       Runs the command in a session of its own and passes the signals to
#       every process in it, whatever process group it is in: for a program
#       that ends before all it started has ended (CTest dies of a signal and
#       leaves its tests running, a test's `timeout` keeps a group of its
#       own, Ninja and CMake wait for their commands' shells alone). After a
#       signal the command counts as ended once nothing of its session runs.
#   pass_signals_wait PID
#       Waits until that command has ended and returns its status.
#   pass_signals_nap SECONDS
#       Waits that long in the background, where a signal's trap runs at
#       once; SIGINT, SIGTERM and SIGHUP end it early.
#   bash tools/lib/pass-signals.sh [--group] COMMAND [ARGUMENT...]
#       Run as a program: runs the command so and ends with its status, for
#       a command another program runs in turn (./test has the display
#       wrapper run CTest so, and the wrapper stops its screen only once
#       every test has ended).
#
# A command runs in the background, where the shell would have it ignore
# SIGINT: it takes SIGINT as in the foreground, and keeps the script's
# standard input. A signal that comes while no command runs (between two
# steps) is kept: the next command is not started, and the step returns 128
# plus the signal's number, as a shell reports a command that signal ended.
# A signal the script ignored from its start (SIGHUP under nohup) cannot be
# trapped and stays ignored, for the commands too. Callers under `set -e` end
# at a failed step as they would without this.
#
# A stop from the terminal stops the whole job: Ctrl+Z (SIGTSTP), or SIGTTIN
# and SIGTTOU, which the terminal sends a background job that reads it (or
# writes it, under `stty tostop`). A session of its own gets nothing from the
# terminal, and there the kernel drops a stop signal for a process that keeps
# the default. So while the script waits, it passes the signal to the
# programs it started in its own group (and to those a stopped one left
# running), stops every other process it started, at any depth and in
# whichever group or session (Ninja's commands, CTest's tests, a private
# screen, what a test started in a session of its own), with SIGSTOP, waits
# until all of them are stopped (ten seconds at most; a script of a chain has
# stopped what it started by then), and only then stops itself by that
# signal: the shell's prompt comes back with nothing of the job running.
# SIGCONT (`fg`, `bg`) continues the script, which continues what it stopped;
# a process of a session that was stopped already stays so. A quit signal
# that comes while the job stops ends the stop. Outside a wait the script
# keeps the default and stops with the command it runs in the foreground (it
# cannot take a trap before that command has ended, and the command is
# stopped).

pass_signals_running=""
pass_signals_received=""
pass_signals_pid=""
# Processes of the sessions that have been passed the latest signal.
pass_signals_sent=" "
pass_signals_launched=""
# The stop signal the script is stopping the job at.
pass_signals_stopping=""
# Set while the script waits (pass_signals_wait).
pass_signals_waiting=""

# Every process now, one entry each in the caller's own arrays
# pass_signals_pids, pass_signals_states, pass_signals_parents,
# pass_signals_groups and pass_signals_sids. Read from /proc with builtins
# alone, so that a trap can call it.
pass_signals_scan() {
  local stat line IFS=$' \t\n'
  local -a fields
  pass_signals_pids=() pass_signals_states=() pass_signals_parents=() pass_signals_groups=() pass_signals_sids=()
  for stat in /proc/[0-9]*/stat; do
    read -r line 2>/dev/null <"$stat" || continue
    # "pid (name) state parent group session ...": the name may hold
    # anything, the rest is a letter and numbers.
    # shellcheck disable=SC2206
    fields=(${line##*) })
    [ ${#fields[@]} -ge 4 ] || continue
    stat=${stat#/proc/}
    pass_signals_pids+=("${stat%/stat}")
    pass_signals_states+=("${fields[0]}")
    pass_signals_parents+=("${fields[1]}")
    pass_signals_groups+=("${fields[2]}")
    pass_signals_sids+=("${fields[3]}")
  done
}

# The running processes of session $1, in pass_signals_found, and those of
# them outside its leader's process group, in pass_signals_found_apart (the
# caller's own arrays). A zombie has ended: its parent may never reap it.
pass_signals_find() {
  local -a pass_signals_pids pass_signals_states pass_signals_parents pass_signals_groups pass_signals_sids
  local i
  pass_signals_found=()
  pass_signals_found_apart=()
  pass_signals_scan
  for i in "${!pass_signals_pids[@]}"; do
    [ "${pass_signals_sids[i]}" = "$1" ] || continue
    case "${pass_signals_states[i]}" in Z | X) continue ;; esac
    pass_signals_found+=("${pass_signals_pids[i]}")
    [ "${pass_signals_groups[i]}" = "$1" ] || pass_signals_found_apart+=("${pass_signals_pids[i]}")
  done
}

# Passes signal $2 to every process of session $1 that has not had it yet:
# its leader's group at once, as a terminal would, then each process apart.
# False once nothing of the session runs.
pass_signals_to_session() {
  # Its own: a trap that runs in between finds for itself.
  local -a pass_signals_found pass_signals_found_apart
  local pid
  if [ "${pass_signals_sent#* -"$1" }" = "$pass_signals_sent" ]; then
    pass_signals_sent="$pass_signals_sent-$1 "
    # Its session may not be made yet: then the command itself.
    kill -s "$2" -- "-$1" 2>/dev/null || kill -s "$2" "$1" 2>/dev/null || true
  fi
  pass_signals_find "$1"
  for pid in "${pass_signals_found_apart[@]}"; do
    [ "${pass_signals_sent#* "$pid" }" = "$pass_signals_sent" ] || continue
    pass_signals_sent="$pass_signals_sent$pid "
    kill -s "$2" "$pid" 2>/dev/null || true
  done
  [ ${#pass_signals_found[@]} -gt 0 ]
}

pass_signals_on() {
  pass_signals_received=$1
  pass_signals_sent=" "
  local entry
  for entry in $pass_signals_running; do
    if [ "${entry#-}" != "$entry" ]; then
      pass_signals_to_session "${entry#-}" "$1" || true
    else
      kill -s "$1" "$entry" 2>/dev/null || true
    fi
  done
}
trap 'pass_signals_on INT' INT
trap 'pass_signals_on TERM' TERM
trap 'pass_signals_on HUP' HUP

# Starts the command in the background, in a session of its own when $1 is
# "-", and notes it as running; its process id is in pass_signals_launched.
pass_signals_launch() {
  local group=$1
  shift
  (
    trap - INT
    # Not a group's leader, setsid makes the session in this very process.
    [ -z "$group" ] || exec setsid "$@"
    exec "$@"
  ) <&0 &
  pass_signals_launched=$!
  pass_signals_running="$pass_signals_running $group$pass_signals_launched"
}

pass_signals_start() {
  local group=""
  if [ "${1:-}" = --group ]; then
    group=-
    shift
  fi
  pass_signals_pid=""
  if [ -n "$pass_signals_received" ]; then
    return $((128 + $(kill -l "$pass_signals_received")))
  fi
  pass_signals_launch "$group" "$@"
  pass_signals_pid=$pass_signals_launched
  # A signal that came while it was being started.
  if [ -n "$pass_signals_received" ]; then
    kill -s "$pass_signals_received" "$pass_signals_pid" 2>/dev/null || true
  fi
}

pass_signals_nap() {
  pass_signals_launch "" sleep "$1"
  pass_signals_wait "$pass_signals_launched" || true
}

# Takes the stop signals while the script waits.
pass_signals_take_stops() {
  trap 'pass_signals_stop TSTP' TSTP
  trap 'pass_signals_stop TTIN' TTIN
  trap 'pass_signals_stop TTOU' TTOU
}

# The processes the script has started, in the caller's associative array
# pass_signals_ours, from the latest pass_signals_scan: its descendants, and
# every process of a session that one of them made or a command runs in (one
# whose parent has ended is found so). Session $1, the script's own, is not
# searched so: it holds the terminal's other jobs.
pass_signals_collect() {
  local own=$1 i more=1 entry
  local -A sessions=()
  for entry in $pass_signals_running; do
    [ "${entry#-}" = "$entry" ] || sessions[${entry#-}]=1
  done
  pass_signals_ours=()
  while [ -n "$more" ]; do
    more=""
    for i in "${!pass_signals_pids[@]}"; do
      [ -z "${pass_signals_ours[${pass_signals_pids[i]}]:-}" ] || continue
      if [ "${pass_signals_parents[i]}" = $$ ] || [ -n "${pass_signals_ours[${pass_signals_parents[i]}]:-}" ] ||
         [ -n "${sessions[${pass_signals_sids[i]}]:-}" ]; then
        pass_signals_ours[${pass_signals_pids[i]}]=1
        [ "${pass_signals_sids[i]}" = "$own" ] || sessions[${pass_signals_sids[i]}]=1
        more=1
      fi
    done
  done
}

# Stops the job at stop signal $1 (see above). Under `set -e` a failed
# command would end the script: none may fail here.
pass_signals_stop() {
  # A copy of the same stop, from the terminal and from the script above.
  [ -z "$pass_signals_stopping" ] || return 0
  pass_signals_stopping=$1
  local -a pass_signals_pids pass_signals_states pass_signals_parents pass_signals_groups pass_signals_sids fields
  local -A pass_signals_ours signalled=() states
  local received=$pass_signals_received started=$SECONDS line group session i pid waiting sent IFS=$' \t\n'
  read -r line </proc/$$/stat
  # shellcheck disable=SC2206
  fields=(${line##*) })
  group=${fields[2]}
  session=${fields[3]}
  while :; do
    pass_signals_scan
    pass_signals_collect "$session"
    states=()
    for i in "${!pass_signals_pids[@]}"; do
      states[${pass_signals_pids[i]}]=${pass_signals_states[i]}
    done
    waiting=""
    sent=""
    for i in "${!pass_signals_pids[@]}"; do
      pid=${pass_signals_pids[i]}
      [ -n "${pass_signals_ours[$pid]:-}" ] || continue
      case "${pass_signals_states[i]}" in T | t | Z | X) continue ;; esac
      if [ -z "${signalled[$pid]:-}" ]; then
        # The programs of the script's own group are passed the stop signal,
        # as the terminal's stop passes it: those it started, and those a
        # stopped program has left running. A script of the chain stops what
        # it started, then itself, and what it runs meanwhile (a nap) is let
        # be. The others, in groups or sessions of their own, are stopped
        # outright. One that cannot be signalled (another user's) is not
        # waited for.
        if [ "${pass_signals_groups[i]}" = "$group" ]; then
          case "${pass_signals_parents[i]}:${states[${pass_signals_parents[i]}]:-}" in
          "$$:"* | *:T | *:t) kill -s "$1" "$pid" 2>/dev/null || continue ;;
          *) continue ;;
          esac
        else
          kill -s STOP "$pid" 2>/dev/null || continue
        fi
        signalled[$pid]=1
        sent=1
      fi
      waiting=1
    done
    if [ -z "$waiting" ] || [ "$pass_signals_received" != "$received" ] || [ $((SECONDS - started)) -ge 10 ]; then
      break
    fi
    # Those just signalled have stopped by the next look, as a rule.
    [ -n "$sent" ] || pass_signals_nap 0.02
  done
  if [ "$pass_signals_received" = "$received" ]; then
    trap - "$1"
    kill -s "$1" $$ || true
  fi
  pass_signals_stopping=""
  pass_signals_take_stops
  for pid in "${!signalled[@]}"; do
    kill -s CONT "$pid" 2>/dev/null || true
  done
  return 0
}

pass_signals_wait() {
  local status ended job lost="" outer=$pass_signals_waiting
  # The stop signals are taken all the while, in the waits and between them
  # (a nap's wait within leaves them so), but for the rare steps that run a
  # command substitution.
  pass_signals_waiting=1
  pass_signals_take_stops
  # A trapped signal ends a wait early with 128 plus its number, and so does
  # one that came just as an earlier wait returned, before its trap ran (the
  # second of a terminal's signal and the one passed on from the script
  # above): the wait names the command it returned for only at its end.
  while :; do
    unset ended
    status=0
    wait -p ended "$1" || status=$?
    [ -z "${ended:-}" ] || break
    # Not a child of this shell (any more): nothing to wait for.
    [ "$status" != 127 ] || break
    # Gone already, yet running for bash: bash reaped it just as a trap cut
    # the wait short and lost its status (as when the signal ended it too),
    # and a wait for it would never return. It ended at the signal; with
    # none, its status is not known and it counts as failed.
    if ! kill -0 "$1" 2>/dev/null; then
      [ -n "$pass_signals_stopping" ] || trap - TSTP TTIN TTOU
      for job in $(jobs -rp); do
        [ "$job" != "$1" ] || lost=1
      done
      if [ -n "$lost" ]; then
        status=1
        [ -z "$pass_signals_received" ] || status=$((128 + $(kill -l "$pass_signals_received")))
        break
      fi
      pass_signals_take_stops
    fi
  done
  pass_signals_take_stops
  # A session's other processes got the signal too (those started since then
  # get it now): the command has ended once they all have.
  case "$pass_signals_running " in
  *" -$1 "*)
    while [ -n "$pass_signals_received" ] && pass_signals_to_session "$1" "$pass_signals_received"; do
      pass_signals_nap 0.1
    done
    ;;
  esac
  local entry left=""
  for entry in $pass_signals_running; do
    [ "${entry#-}" = "$1" ] || left="$left $entry"
  done
  pass_signals_running=$left
  pass_signals_waiting=$outer
  # Outside, the script stops as the command it runs in the foreground does:
  # a trap would run only once that stopped command had ended.
  [ -n "$outer" ] || [ -n "$pass_signals_stopping" ] || trap - TSTP TTIN TTOU
  return "$status"
}

run_passing_signals() {
  pass_signals_start "$@" || return
  pass_signals_wait "$pass_signals_pid"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  run_passing_signals "$@"
  exit
fi
