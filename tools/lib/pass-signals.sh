# Sourced by every script that stands between the user and a program it runs
# (./play, ./test, tools/build.sh, tools/with-display.sh,
# tools/run-unattended.sh, tools/sanitize-threads.sh): SIGINT, SIGTERM and
# SIGHUP sent to the script are passed on to the programs it has started
# here, and the script ends only once they have ended, with their status.
# Without this, a script waiting on a program dies of the signal at once (or,
# with a trap, runs it only after the program's own end), and the program
# plays on.
#
#   run_passing_signals COMMAND [ARGUMENT...]
#       Runs the command, passing the signals on, and returns its status.
#   pass_signals_start COMMAND [ARGUMENT...]
#       Starts the command and returns at once; its process id is in
#       $pass_signals_pid. Several may run side by side: each gets the signals.
#   run_passing_signals --group COMMAND [ARGUMENT...] (and pass_signals_start)
#       Runs the command in a session of its own and passes the signals to
#       every process in it: for a program that dies of a signal without
#       ending its own children (CTest leaves its tests running).
#   pass_signals_wait PID
#       Waits until that command has ended and returns its status.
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
pass_signals_count=0
pass_signals_pid=""

pass_signals_on() {
  pass_signals_received=$1
  pass_signals_count=$((pass_signals_count + 1))
  local pid
  for pid in $pass_signals_running; do
    # A group: its session may not be made yet; then the command itself.
    kill -s "$1" -- "$pid" 2>/dev/null || kill -s "$1" "${pid#-}" 2>/dev/null || true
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
  local status=0 count
  # A trapped signal ends the wait early: wait again while the command is
  # there. One gone already was ended by the signal passed on (bash may have
  # reaped it while it ran the trap, and a wait for it then never returns).
  while :; do
    count=$pass_signals_count
    status=0
    wait "$1" || status=$?
    [ "$count" != "$pass_signals_count" ] || break
    if ! kill -0 "$1" 2>/dev/null; then
      status=$((128 + $(kill -l "$pass_signals_received")))
      break
    fi
  done
  local pid left=""
  for pid in $pass_signals_running; do
    [ "${pid#-}" = "$1" ] || left="$left $pid"
  done
  pass_signals_running=$left
  return "$status"
}

run_passing_signals() {
  pass_signals_start "$@" || return
  pass_signals_wait "$pass_signals_pid"
}
