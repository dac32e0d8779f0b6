#!/usr/bin/env bash
# Writes the seeds of the scene frame fuzz target (fuzz/mivoSceneFrameFuzz.cpp)
# from a production's data folder: for every scene folder mivo/<scene>/ that
# holds <scene>.pa, the file OUTPUT_FOLDER/<scene> in the target's input
# format: the scene's name and a newline, the .pa, a zero byte, the .pb
# (nothing when there is none). What the folder held before is replaced.
# Usage: tools/fuzz-scene-seeds.sh DATA_FOLDER OUTPUT_FOLDER
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 DATA_FOLDER OUTPUT_FOLDER" >&2; exit 2; }
data="$1"
out="$2"
[ -d "$data/mivo" ] || { echo "no scenes in $data/mivo" >&2; exit 1; }
rm -rf "$out"
mkdir -p "$out"
for script in "$data"/mivo/*/*.pa; do
  folder=$(basename "$(dirname "$script")")
  [ "$(basename "$script" .pa)" = "$folder" ] || continue
  {
    printf '%s\n' "$folder"
    cat "$script"
    printf '\0'
    if [ -f "${script%.pa}.pb" ]; then cat "${script%.pa}.pb"; fi
  } >"$out/$folder"
done
