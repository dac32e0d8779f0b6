#!/usr/bin/env bash
# Configures and builds the project into ./build (Ninja). "--target NAME"
# builds only that target (and what it needs), and may be given more than
# once; without it everything is built. Other arguments are passed to the
# configure step, e.g. -DMIVO_SANITIZE=ON. SIGINT, SIGTERM and SIGHUP end the
# build: Ninja, run directly, stops its compilers (`cmake --build` would die of
# the signal and leave Ninja building), and the script ends once they have
# ended, with Ninja's status.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/lib/pass-signals.sh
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
run_passing_signals --group cmake -S . -B build -G Ninja "${configure[@]}" >/dev/null
run_passing_signals --group ninja -C build "${targets[@]}"
