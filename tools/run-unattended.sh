#!/usr/bin/env bash
# Runs a program on a display nobody watches (the virtual one the caller
# started) and answers each message box the player shows with Return, so that
# the run always ends by itself; the configuration dialog is confirmed with a
# click on its OK button. Windows are found by their captions.
# SIGINT, SIGTERM and SIGHUP sent to this script are passed on to the
# program, which is waited for, and then its helpers, which end with it; the
# script ends with the program's status.
set -uo pipefail
. "$(dirname "$0")/lib/pass-signals.sh"
pass_signals_start "$@" || exit
program=$pass_signals_pid
(
  while kill -0 "$program" 2>/dev/null; do
    for id in $(xwininfo -root -tree 2>/dev/null |
                grep -E '"(Glass Harbour Info|Error|BENCHMARK INFO)"' | awk '{print $1}'); do
      xdotool windowfocus "$id" 2>/dev/null
      xdotool key --window "$id" Return 2>/dev/null
    done
    # OK lies at (96, 296), 75 x 23, in the dialog's layout (dialog101.ui).
    for id in $(xwininfo -root -tree 2>/dev/null | grep -E '"Glass Harbour":' | awk '{print $1}'); do
      xdotool mousemove --window "$id" 133 307 click 1 2>/dev/null
    done
    sleep 0.5
  done
) &
dismisser=$!
# With MIVO_DRIVE_KEYS=1 a scripted viewer presses keys in the running player.
driver=""
if [ "${MIVO_DRIVE_KEYS:-0}" = 1 ]; then
  bash "$(dirname "$0")/drive-demo-keys.sh" "$program" &
  driver=$!
fi
status=0
pass_signals_wait "$program" || status=$?
# Both look for the program every half second and end once it has gone:
# they are waited for, never killed, which would leave the command each
# runs (a sleep, an xdotool) behind.
for helper in "$dismisser" $driver; do
  pass_signals_wait "$helper" || true
done
exit "$status"
