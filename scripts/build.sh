#!/usr/bin/env bash
# Configures (CMake + Ninja) and builds into build/. Extra arguments go to the configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build/build.ninja ]; then
    cmake -S . -B build -G Ninja "$@"
elif (($#)); then
    cmake -S . -B build "$@"
fi
cmake --build build -j "$(nproc)"
