#!/usr/bin/env bash
# Random fuzzing: builds the libFuzzer targets with clang into ./build-fuzz
# and runs each one for SECONDS (default 60), starting from its seed corpus
# and its regression inputs (and, for the scene frame target, the production's
# scenes, which the build makes from data/ into build-fuzz/fuzz/seeds/), on
# the X display or else a private Xvfb screen (a target that draws needs one).
# An input may run 20 s before it counts as a timeout (5 s before it is
# reported slow); the scene frame target, which plays a whole production scene
# per seed (up to 30 s on a busy machine), gets 120 s (30 s), so that its
# seeds pass and the fuzzing starts. What a target finds (crash-*, leak-*,
# timeout-*, slow-unit-* files) is written into
# build-fuzz/findings-<time>-<id>/<target>/, printed at the end; copy a
# finding into fuzz/regressions/<target>/ so that ./test replays it from then
# on. Exits non-zero when anything was found. SIGINT, SIGTERM and SIGHUP are
# passed on to the step that runs (the build, a target), which is waited for;
# the script then ends with its status and fuzzes no further target.
# Usage: tools/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/lib/pass-signals.sh
seconds="${1:-60}"
shift || true
if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for source in fuzz/*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi
[ ${#targets[@]} -eq 0 ] && { echo "no fuzz targets"; exit 0; }

CC=clang CXX=clang++ run_passing_signals --group cmake -S . -B build-fuzz -G Ninja -DMIVO_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O1 -g1" -DCMAKE_C_FLAGS_RELEASE="-O1 -g1" >/dev/null
# Ninja run directly stops its compilers at a signal; `cmake --build` would
# die of it and leave Ninja building.
run_passing_signals --group ninja -C build-fuzz "${targets[@]}"

root=$(pwd)
findings=$(mktemp -d "$root/build-fuzz/findings-$(date +%Y%m%d-%H%M%S)-XXXX")
# As in the tests: the leak check leaves loaded libraries' thread-local data
# to the C library's table of it (CMakeLists.txt says why).
export ASAN_OPTIONS="detect_leaks=1:intercept_tls_get_addr=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$root/tools/sanitizer-leaks.supp:print_suppressions=0:${LSAN_OPTIONS:-}"
found=()
for name in "${targets[@]}"; do
  out="$findings/$name"
  work=$(mktemp -d)
  mkdir -p "$out"
  seeds=("fuzz/corpus/$name")
  [ -d "build-fuzz/fuzz/seeds/$name" ] && seeds+=("build-fuzz/fuzz/seeds/$name")
  [ -d "fuzz/regressions/$name" ] && seeds+=("fuzz/regressions/$name")
  timeout=20
  slow=5
  if [ "$name" = mivoSceneFrameFuzz ]; then
    timeout=120
    slow=30
  fi
  echo "fuzzing $name for ${seconds}s"
  # The first folder takes the new inputs libFuzzer keeps; the seeds stay as
  # they are. The target runs in a folder of its own: what it writes there
  # (its log, the files it plays) never joins the inputs libFuzzer reloads.
  mkdir -p "$work/inputs" "$work/run"
  status=0
  run_passing_signals env -C "$work/run" bash "$root/tools/with-display.sh" "$root/build-fuzz/fuzz/$name" \
    -max_total_time="$seconds" -timeout="$timeout" \
    -report_slow_units="$slow" -print_final_stats=0 -artifact_prefix="$out/" "$work/inputs" \
    "${seeds[@]/#/$root/}" >"$out/fuzz.log" 2>&1 || status=$?
  rm -rf "$work"
  [ -z "$pass_signals_received" ] || exit "$status"
  if [ "$status" != 0 ]; then
    tail -40 "$out/fuzz.log"
    found+=("$name")
  fi
  # Keep the folder only when it holds something beside the log.
  if [ -z "$(find "$out" -type f ! -name fuzz.log)" ] && [[ ! " ${found[*]} " =~ " $name " ]]; then
    rm -rf "$out"
  fi
done
rmdir "$findings" 2>/dev/null || true
if [ ${#found[@]} -gt 0 ] || [ -d "$findings" ]; then
  echo "findings in $findings: ${found[*]:-slow inputs only}"
  echo "copy an input into fuzz/regressions/<target>/ to have ./test replay it"
  [ ${#found[@]} -gt 0 ] && exit 1
  exit 0
fi
echo "fuzzing found nothing"
