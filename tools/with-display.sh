#!/usr/bin/env bash
# Runs a command on the current X display, or on a private Xvfb screen when
# there is none. The server picks a free display number itself (-displayfd),
# so runs started side by side never share or fight over one. On the private
# screen, SIGTERM, SIGINT and SIGHUP sent to this script are passed on to the
# command, which is waited for; only then is the server stopped, and the
# script ends with the command's status (143 for a command that SIGTERM ended).
set -euo pipefail
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi
number=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$number" >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -f "$number"' EXIT
for _ in $(seq 200); do
  [ -s "$number" ] && break
  kill -0 "$server" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
  sleep 0.05
done
[ -s "$number" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$number")"
unset XAUTHORITY
set +e
# A signal that comes before the command has started is passed on once it has.
command=""
received=""
pass_on() {
  received=$1
  [ -z "$command" ] || kill -s "$1" "$command" 2>/dev/null
}
trap 'pass_on TERM' TERM
trap 'pass_on INT' INT
trap 'pass_on HUP' HUP
# In the background, where the shell would have the command ignore SIGINT:
# it takes SIGINT as it would in the foreground.
(
  trap - INT
  exec "$@"
) &
command=$!
[ -z "$received" ] || kill -s "$received" "$command" 2>/dev/null
# A signal ends the wait at once: wait again, for the command itself.
while :; do
  received=""
  wait "$command"
  status=$?
  [ -n "$received" ] || break
done
exit "$status"
