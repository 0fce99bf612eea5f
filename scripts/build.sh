#!/usr/bin/env bash
# Configures (CMake + Ninja) and builds into build/. Extra arguments go to the configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
if [ ! -f build/build.ninja ]; then
    cmake -S . -B build -G Ninja "${launcher[@]}" "$@"
elif (($#)); then
    cmake -S . -B build "$@"
fi
cmake --build build -j "$(nproc)"
