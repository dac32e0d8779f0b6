# Sourced by every script that stands between the user and a program it runs
# (./play, ./test, tools/build.sh, tools/with-display.sh,
# tools/run-unattended.sh, tools/sanitize-threads.sh): SIGINT, SIGTERM and
# SIGHUP sent to the script are passed on to the programs it has started
# here, and the script ends only once they have ended, with their status.
# Without this, a script waiting on a program dies of the signal at once (or,
# with a trap, runs it only after the program's own end), and the program
# plays on.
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
pass_signals_pid=""

pass_signals_on() {
  pass_signals_received=$1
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
