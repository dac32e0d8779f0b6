#!/usr/bin/env bash
# Builds the threaded tests alone with ThreadSanitizer into ./build-tsan and
# runs them, each in its own process; with --build-only it only builds them.
# SIGINT, SIGTERM and SIGHUP are passed on to the build or CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/lib/pass-signals.sh
run_passing_signals --group cmake -S tests/sanitize-threads -B build-tsan -G Ninja >/dev/null
run_passing_signals --group ninja -C build-tsan
[ "${1:-}" != --build-only ] || exit 0
TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" run_passing_signals --group ctest --test-dir build-tsan -j"$(nproc)" \
  --output-on-failure --timeout 120
