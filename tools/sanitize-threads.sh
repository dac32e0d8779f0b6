#!/usr/bin/env bash
# Builds the threaded tests alone with ThreadSanitizer into ./build-tsan and
# runs them, each in its own process.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S tests/sanitize-threads -B build-tsan -G Ninja >/dev/null
cmake --build build-tsan
TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" ctest --test-dir build-tsan -j"$(nproc)" --output-on-failure --timeout 120
