#!/usr/bin/env bash
# Configures and builds the project into ./build (Ninja). Extra arguments are
# passed to the configure step, e.g. -DMIVO_SANITIZE=ON.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja "$@" >/dev/null
cmake --build build
