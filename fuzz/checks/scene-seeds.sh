#!/usr/bin/env bash
# The scene frame target's production seeds, which the replay plays, are the
# scenes of data/ as they stand: for every scene folder mivo/<scene>/ holding
# <scene>.pa, the seed <scene> is the scene's name and a newline, the .pa, a
# zero byte and the .pb (nothing when there is none); there is no other seed.
# The target's kept corpus holds none of them, since a kept copy goes stale
# as data/ changes.
# Usage: fuzz/checks/scene-seeds.sh DATA_FOLDER SEED_FOLDER CORPUS_FOLDER
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 DATA_FOLDER SEED_FOLDER CORPUS_FOLDER" >&2; exit 2; }
data=$1
seeds=$2
corpus=$3
[ -d "$seeds" ] || { echo "FAILED: no seed folder $seeds: the build makes it from $data" >&2; exit 1; }
failures=0
scenes=()
for script in "$data"/mivo/*/*.pa; do
  scene=$(basename "$(dirname "$script")")
  [ "$(basename "$script" .pa)" = "$scene" ] || continue
  scenes+=("$scene")
  companion="${script%.pa}.pb"
  if ! {
    printf '%s\n' "$scene"
    cat "$script"
    printf '\0'
    if [ -f "$companion" ]; then cat "$companion"; fi
  } | cmp -s - "$seeds/$scene"; then
    echo "FAILED: the seed $seeds/$scene is not the scene $script as it stands" >&2
    failures=$((failures + 1))
  fi
  if [ -e "$corpus/$scene" ]; then
    echo "FAILED: the corpus keeps a copy of the scene $scene, $corpus/$scene, which goes stale" >&2
    failures=$((failures + 1))
  fi
done
[ ${#scenes[@]} -gt 0 ] || { echo "FAILED: no scenes in $data/mivo" >&2; exit 1; }
for seed in "$seeds"/*; do
  name=$(basename "$seed")
  if [[ ! " ${scenes[*]} " =~ " $name " ]]; then
    echo "FAILED: the seed $seed is no scene of $data" >&2
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] || exit 1
echo "${#scenes[@]} seeds, each a scene of data/ as it stands"
