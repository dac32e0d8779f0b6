#!/usr/bin/env bash
# Plays the viewer of an unattended run, on the display the player runs on:
# once the production has loaded (its log, mivoLog.html in the working
# directory, says so) it pauses the title with SPACE and holds it paused, so
# that the title's hidden credit rises into view, until the credit is
# collected (the log says "collected by"; at most half a minute). It resumes
# and, while the greetings panel is held on screen, takes a photo with P
# ("dupa.png" beside the log). Then it opens the menu with M and chooses
# "watch" (DOWN, DOWN, ENTER), so that the pause overlay and the menu are
# shown and the demo plays on to its end, where the player closes. Should a
# key go astray, Escape ends the player after six minutes, so the run always
# ends.
#
#   drive-demo-keys.sh <player pid>
set -uo pipefail
player=$1
started=$SECONDS
window=""
# Held for a fifth of a second, as a viewer's press is (a tap within one frame
# counts as well).
key() {
  xdotool windowfocus "$window" 2>/dev/null
  xdotool keydown "$1" 2>/dev/null
  sleep 0.2
  xdotool keyup "$1" 2>/dev/null
}
# The log of the previous run may still lie beside the player: only a log
# written since this script started counts.
since=$(date +%s)
fresh() { [ "$(stat -c %Y mivoLog.html 2>/dev/null || echo 0)" -ge "$since" ]; }
until fresh && grep -q "Total loading time" mivoLog.html 2>/dev/null; do
  kill -0 "$player" 2>/dev/null || exit 0
  [ $((SECONDS - started)) -gt 360 ] && exit 0
  sleep 0.5
done
until window=$(xdotool search --name '^mivoEnginePreviewPipeline$' 2>/dev/null | head -n 1); [ -n "$window" ]; do
  kill -0 "$player" 2>/dev/null || exit 0
  [ $((SECONDS - started)) -gt 360 ] && exit 0
  sleep 0.5
done
credits() { grep -o "collected by" mivoLog.html 2>/dev/null | wc -l; }
alive() { kill -0 "$player" 2>/dev/null || exit 0; }
# Waits that many seconds, looking for the player every half second: the
# script ends soon after it, and tools/run-unattended.sh waits for that.
hold() {
  for _ in $(seq $((2 * $1))); do
    alive
    sleep 0.5
  done
  alive
}
hold 4
key space
# The panel fades in over two seconds from the find and holds for six.
paused=$SECONDS
while [ "$(credits)" -eq 0 ] && [ $((SECONDS - paused)) -lt 30 ]; do
  alive
  sleep 0.5
done
for step in "2 space" "2 p" "3 m" "2 Down" "1 Down" "1 Return"; do
  hold "${step%% *}"
  key "${step#* }"
done
while kill -0 "$player" 2>/dev/null; do
  if [ $((SECONDS - started)) -gt 360 ]; then
    key Escape
    exit 0
  fi
  sleep 0.5
done
