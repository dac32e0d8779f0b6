#!/usr/bin/env bash
# Configures and builds the project into ./build (Ninja). "--target NAME"
# builds only that target (and what it needs), and may be given more than
# once; without it everything is built. Other arguments are passed to the
# configure step, e.g. -DMIVO_SANITIZE=ON.
set -euo pipefail
cd "$(dirname "$0")/.."
configure=()
targets=()
while [ $# -gt 0 ]; do
  if [ "$1" = --target ] && [ $# -gt 1 ]; then
    targets+=("$2")
    shift 2
  else
    configure+=("$1")
    shift
  fi
done
cmake -S . -B build -G Ninja "${configure[@]}" >/dev/null
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build build --target "${targets[@]}"
else
  cmake --build build
fi
