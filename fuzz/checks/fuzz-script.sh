#!/usr/bin/env bash
# tools/fuzz.sh gives each target its inputs' time limit and its seeds: the
# scene frame target, which plays a whole production scene per input, 120 s
# and the scenes the build makes from data/; every other target 20 s. The
# script runs in a copy of the tree whose build, display and targets are
# stand-ins: each target writes down the arguments it was started with.
# Usage: fuzz/checks/fuzz-script.sh REPOSITORY_ROOT
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 REPOSITORY_ROOT" >&2; exit 2; }
root=$1
sandbox=$(mktemp -d)
trap 'rm -rf "$sandbox"' EXIT
targets=(mivoSceneFrameFuzz mivoPNGImageFuzz)

mkdir -p "$sandbox/tools" "$sandbox/bin" "$sandbox/build-fuzz/fuzz/seeds/mivoSceneFrameFuzz" "$sandbox/started"
cp "$root/tools/fuzz.sh" "$sandbox/tools/"
cp -r "$root/tools/lib" "$sandbox/tools/"
printf '#!/usr/bin/env bash\nexec "$@"\n' >"$sandbox/tools/with-display.sh"
for tool in cmake ninja; do
  printf '#!/usr/bin/env bash\nexit 0\n' >"$sandbox/bin/$tool"
  chmod +x "$sandbox/bin/$tool"
done
for target in "${targets[@]}"; do
  mkdir -p "$sandbox/fuzz/corpus/$target"
  : >"$sandbox/fuzz/$target.cpp"
  printf '#!/usr/bin/env bash\nprintf "%%s\\n" "$@" >"%s/started/%s"\n' "$sandbox" "$target" \
    >"$sandbox/build-fuzz/fuzz/$target"
  chmod +x "$sandbox/build-fuzz/fuzz/$target"
done

if ! PATH="$sandbox/bin:$PATH" bash "$sandbox/tools/fuzz.sh" 7 "${targets[@]}" >"$sandbox/fuzz.log" 2>&1; then
  cat "$sandbox/fuzz.log" >&2
  echo "FAILED: tools/fuzz.sh failed with stand-in targets that find nothing" >&2
  exit 1
fi

# Each target and an argument it must have been given.
expected=(
  "mivoSceneFrameFuzz -timeout=120"
  "mivoSceneFrameFuzz $sandbox/build-fuzz/fuzz/seeds/mivoSceneFrameFuzz"
  "mivoSceneFrameFuzz $sandbox/fuzz/corpus/mivoSceneFrameFuzz"
  "mivoSceneFrameFuzz -max_total_time=7"
  "mivoPNGImageFuzz -timeout=20"
  "mivoPNGImageFuzz $sandbox/fuzz/corpus/mivoPNGImageFuzz"
  "mivoPNGImageFuzz -max_total_time=7"
)
failures=0
for line in "${expected[@]}"; do
  target=${line%% *}
  argument=${line#* }
  if ! grep -qxF -- "$argument" "$sandbox/started/$target" 2>/dev/null; then
    echo "FAILED: tools/fuzz.sh did not start $target with $argument; it was started with:" >&2
    cat "$sandbox/started/$target" >&2 2>/dev/null || echo "(not started)" >&2
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] || exit 1
echo "tools/fuzz.sh starts each target with its time limit and seeds"
