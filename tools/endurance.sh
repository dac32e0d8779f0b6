#!/usr/bin/env bash
# Loops the sample production in the player for an hour on a private virtual
# display (or the current one) and reports every minute the player's resident
# memory and the GPU buffers, textures and shading programs it held when its
# timeline last started again (the player logs them at every loop). Ends the
# player with SIGTERM and fails when the counts changed after the first loop.
#
#   bash tools/endurance.sh [seconds, default 3600]    (after tools/build.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
duration=${1:-3600}
# No sound card is needed: the music is off and OpenAL Soft plays to nothing.
export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$root/build/tools/mivopack" build "$root/data" "$work/demo.pack" >/dev/null
echo "windowed 1 width 640 height 360 displayPanel 0 noMusic 1 benchmark 0 loop 1 quality 0" \
  "scriptFileName script.pss" >"$work/mivo.ini"
cd "$work"

watch() {
  "$root/build/app/glass-harbour" &
  local player=$! started=$SECONDS minute=0 rss counts
  while kill -0 "$player" 2>/dev/null && [ $((SECONDS - started)) -lt "$duration" ]; do
    sleep 1
    [ $(((SECONDS - started) / 60)) -gt "$minute" ] || continue
    minute=$(((SECONDS - started) / 60))
    rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$player/status" 2>/dev/null || echo "?")
    counts=$(grep -o 'loop: GPU buffers [0-9]*, textures [0-9]*, shaders [0-9]*' mivoLog.html | tail -n 1 |
             sed 's/^loop: //')
    echo "minute $minute: resident ${rss} kB, ${counts:-no loop yet}"
  done
  kill -TERM "$player" 2>/dev/null || true
  wait "$player" || true
}
"$root/tools/with-display.sh" bash -c "$(declare -f watch); root='$root' duration='$duration' watch"

loops=$(grep -c 'loop: GPU buffers' mivoLog.html || true)
different=$(grep -o 'loop: GPU buffers [0-9]*, textures [0-9]*, shaders [0-9]*' mivoLog.html | sort -u | wc -l)
echo "loops: $loops, different counts at their starts: $different"
[ "$loops" -gt 0 ] && [ "$different" -eq 1 ]
