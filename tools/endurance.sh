#!/usr/bin/env bash
# Loops the sample production in the player for an hour on a private virtual
# display (or the current one) and reports every minute the player's resident
# memory and the GPU buffers, textures and shading programs it held when its
# timeline last started again (the player logs them at every loop). Ends the
# player with SIGTERM and fails when the counts changed after the first loop,
# when the timeline did not start again twice (the first loop's counts and a
# later one to compare with them), or when the player ended by itself; each
# failure says why on standard error. SIGINT, SIGTERM and SIGHUP are passed
# on to the step that runs (the pack tool, the player), which is waited for;
# the script then ends with its status, reporting nothing.
#
#   bash tools/endurance.sh [seconds, default 3600]    (after tools/build.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
script="$root/data/script.pss"
usage() {
  echo "usage: bash tools/endurance.sh [SECONDS]"
  echo "Loops the production in data/ in the player (build/app/glass-harbour) for SECONDS, 3600 by default, and"
  echo "fails when the GPU objects it holds change from one start of its timeline to the next. SECONDS must give"
  echo "the timeline two loops after the loading: more than twice its end, set timeLineEnd in data/script.pss."
}
duration=""
for argument in "$@"; do
  case "$argument" in
  -h | --help)
    usage
    exit 0
    ;;
  -*)
    echo "endurance.sh: unknown option: $argument" >&2
    usage >&2
    exit 2
    ;;
  *)
    if [ -n "$duration" ]; then
      echo "endurance.sh: one duration only, not also: $argument" >&2
      usage >&2
      exit 2
    fi
    duration=$argument
    ;;
  esac
done
duration=${duration:-3600}
if ! [[ "$duration" =~ ^[0-9]+$ ]]; then
  echo "endurance.sh: the duration is a whole number of seconds, not: $duration" >&2
  usage >&2
  exit 2
fi
# One loop of the timeline, in whole seconds.
end=$(sed -n 's/^[[:space:]]*set[[:space:]]\+timeLineEnd[[:space:]]\+\([0-9]\+\)[[:space:]]*$/\1/p' "$script" 2>/dev/null |
      tail -n 1)
if [ -z "$end" ]; then
  echo "endurance.sh: $script sets no timeLineEnd: the length of a loop is not known" >&2
  exit 1
fi
loop=$(((end + 999) / 1000))
if [ "$((10#$duration))" -le $((2 * loop)) ]; then
  echo "endurance.sh: $duration s is too short: the timeline loops every $loop s (timeLineEnd $end in" \
    "data/script.pss), and the first loop's counts need a later loop to be compared with; give more than" \
    "$((2 * loop)) s, plus the loading" >&2
  usage >&2
  exit 2
fi
duration=$((10#$duration))

. "$root/tools/lib/pass-signals.sh"
# No sound card is needed: the music is off and OpenAL Soft plays to nothing.
export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}
work=$(mktemp -d)
# Removed only once everything started here has ended.
trap 'rm -rf "$work"' EXIT
run_passing_signals "$root/build/tools/mivopack" build "$root/data" "$work/demo.pack" >/dev/null
echo "windowed 1 width 640 height 360 displayPanel 0 noMusic 1 benchmark 0 loop 1 quality 0" \
  "scriptFileName script.pss" >"$work/mivo.ini"
cd "$work"

# Plays for the duration on the display, then ends the player with SIGTERM:
# the player's status, 143 then. The seconds the player took to load are
# noted in "loaded".
watch() {
  . "$root/tools/lib/pass-signals.sh"
  pass_signals_start "$root/build/app/glass-harbour"
  local player=$pass_signals_pid started=$SECONDS minute=0 rss counts
  while kill -0 "$player" 2>/dev/null && [ -z "$pass_signals_received" ] &&
        [ $((SECONDS - started)) -lt "$duration" ]; do
    # Waited for in the background, where a signal's trap runs at once.
    pass_signals_nap 1
    if [ ! -s loaded ] && grep -q "Total loading time" mivoLog.html 2>/dev/null; then
      echo $((SECONDS - started)) >loaded
    fi
    [ $(((SECONDS - started) / 60)) -gt "$minute" ] || continue
    minute=$(((SECONDS - started) / 60))
    rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$player/status" 2>/dev/null || echo "?")
    counts=$(grep -o 'loop: GPU buffers [0-9]*, textures [0-9]*, shaders [0-9]*' mivoLog.html | tail -n 1 |
             sed 's/^loop: //')
    echo "minute $minute: resident ${rss} kB, ${counts:-no loop yet}"
  done
  [ -n "$pass_signals_received" ] || kill -TERM "$player" 2>/dev/null || true
  pass_signals_wait "$player"
}
status=0
run_passing_signals bash "$root/tools/with-display.sh" bash -c \
  "$(declare -f watch); root='$root' duration='$duration' watch" || status=$?
[ -z "$pass_signals_received" ] || exit "$status"

counts() { grep -o 'loop: GPU buffers [0-9]*, textures [0-9]*, shaders [0-9]*' mivoLog.html 2>/dev/null || true; }
loops=$(counts | wc -l)
different=$(counts | sort -u | wc -l)
echo "loops: $loops, different counts at their starts: $different"
if [ "$status" != 143 ]; then
  echo "endurance.sh: the player ended by itself, with status $status, before its $duration s were over" >&2
  exit 1
fi
if [ "$loops" -lt 2 ]; then
  loaded=$(cat loaded 2>/dev/null || true)
  echo "endurance.sh: the timeline started again $loops time(s) in $duration s: it loops every $loop s after" \
    "the loading${loaded:+, which took $loaded s here}; give at least $((2 * loop + ${loaded:-0} + 1)) s" >&2
  exit 1
fi
if [ "$different" -ne 1 ]; then
  echo "endurance.sh: the GPU objects held changed from one loop to another:" >&2
  counts | uniq >&2
  exit 1
fi
