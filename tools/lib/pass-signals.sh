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

pass_signals_running=""
pass_signals_received=""
pass_signals_pid=""
# Processes of the sessions that have been passed the latest signal.
pass_signals_sent=" "

# The running processes of session $1, in pass_signals_found, and those of
# them outside its leader's process group, in pass_signals_found_apart (the
# caller's own arrays). Read from /proc with builtins alone, so that a trap
# can call it.
pass_signals_find() {
  pass_signals_found=()
  pass_signals_found_apart=()
  local stat line fields
  for stat in /proc/[0-9]*/stat; do
    read -r line 2>/dev/null <"$stat" || continue
    # "pid (name) state ppid group session ...": the name may hold anything.
    read -r -a fields <<<"${line##*) }"
    [ "${fields[3]:-}" = "$1" ] && [ "${fields[0]}" != Z ] || continue
    stat=${stat#/proc/}
    pass_signals_found+=("${stat%/stat}")
    [ "${fields[2]}" = "$1" ] || pass_signals_found_apart+=("${stat%/stat}")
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
  (
    trap - INT
    # Not a group's leader, setsid makes the session in this very process.
    [ -z "$group" ] || exec setsid "$@"
    exec "$@"
  ) <&0 &
  pass_signals_pid=$!
  pass_signals_running="$pass_signals_running $group$pass_signals_pid"
  # A signal that came while it was being started.
  if [ -n "$pass_signals_received" ]; then
    kill -s "$pass_signals_received" "$pass_signals_pid" 2>/dev/null || true
  fi
}

pass_signals_wait() {
  local status ended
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
  done
  # A session's other processes got the signal too (those started since then
  # get it now): the command has ended once they all have.
  case "$pass_signals_running " in
  *" -$1 "*)
    while [ -n "$pass_signals_received" ] && pass_signals_to_session "$1" "$pass_signals_received"; do
      sleep 0.1
    done
    ;;
  esac
  local entry left=""
  for entry in $pass_signals_running; do
    [ "${entry#-}" = "$1" ] || left="$left $entry"
  done
  pass_signals_running=$left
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
