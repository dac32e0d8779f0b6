#!/usr/bin/env bash
# Runs a command on the current X display, or on a private Xvfb screen when
# there is none. The server picks a free display number itself (-displayfd),
# so runs started side by side never share or fight over one. On the private
# screen, SIGTERM, SIGINT and SIGHUP sent to this script are passed on to the
# command, which is waited for; only then is the server stopped, and the
# script ends with the command's status (143 for a command that SIGTERM ended).
# With --private first, a private screen whatever DISPLAY says, so that
# nothing of the command appears on the user's desktop.
set -euo pipefail
private=0
if [ "${1:-}" = --private ]; then
  private=1
  shift
fi
if [ "$private" = 0 ] && [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi
# A server that has written its number may still not answer (it may have
# failed, or lost its socket file to another server stopping as it started):
# the command is started only on a screen xdpyinfo has reached. A screen that
# does not answer is stopped and another started, a few times, before giving
# up. With -noreset the server does not reset when that probe (or any client
# of the command) disconnects as the last client, so a connection that comes
# just then never meets a server in the middle of its reset.
. "$(dirname "$0")/lib/pass-signals.sh"
number=$(mktemp)
server=""
trap 'stop_server; rm -f "$number"' EXIT
stop_server() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    pass_signals_wait "$server" 2>/dev/null || true
  fi
  server=""
}
# Starts a server and waits for its number; false when it wrote none. The
# server runs in a session of its own, where a terminal's signals to this
# script's group never reach it, and ends when this script has gone, however
# it went (a guard's SIGKILL runs no trap). The waits take a signal at once.
# A server given half a minute: on two cores busy with sanitized players, one
# took over ten seconds to write its number.
start_server() {
  : >"$number"
  setsid setpriv --pdeathsig TERM Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$number" \
    >/dev/null 2>&1 &
  server=$!
  local tries
  for ((tries = 0; tries < 600; ++tries)); do
    [ ! -s "$number" ] || return 0
    kill -0 "$server" 2>/dev/null || return 1
    pass_signals_nap 0.05
    [ -z "$pass_signals_received" ] || return 1
  done
  [ -s "$number" ]
}
# Whether the server's screen answers, asked a bounded number of times.
screen_answers() {
  local tries
  for ((tries = 0; tries < 20; ++tries)); do
    kill -0 "$server" 2>/dev/null || return 1
    run_passing_signals env DISPLAY="$1" xdpyinfo >/dev/null 2>&1 && return 0
    [ -z "$pass_signals_received" ] || return 1
    pass_signals_nap 0.05
  done
  return 1
}
# A signal while the screen starts ends the script at once with its status,
# the server stopped (on exit) and the command never started.
end_at_signal() {
  [ -z "$pass_signals_received" ] || exit $((128 + $(kill -l "$pass_signals_received")))
}
display=""
for attempt in 1 2 3; do
  if ! start_server; then
    end_at_signal
    echo "with-display.sh: Xvfb did not start (attempt $attempt of 3)" >&2
  elif screen_answers ":$(head -n1 "$number")"; then
    display=":$(head -n1 "$number")"
    break
  else
    end_at_signal
    echo "with-display.sh: the private X display :$(head -n1 "$number") does not answer (attempt $attempt of 3)" >&2
  fi
  stop_server
  end_at_signal
done
[ -n "$display" ] || { echo "with-display.sh: no private X screen answered; the command is not started" >&2; exit 1; }
export DISPLAY="$display"
# GTK would open a Wayland desktop's display in preference to DISPLAY.
unset XAUTHORITY WAYLAND_DISPLAY
# The command's status, 143 after SIGTERM; the screen is stopped after it.
status=0
run_passing_signals "$@" || status=$?
exit "$status"
