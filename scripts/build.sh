#!/usr/bin/env bash
# Configures (CMake + Ninja) and builds into build/.
# Usage: scripts/build.sh [configure options...] [--target TARGET...]
# Configure options go to the configure step; with --target only the named targets (and what they
# need) are built, otherwise everything.
set -euo pipefail
cd "$(dirname "$0")/.."
configure=()
targets=()
while (($#)); do
    if [ "$1" = --target ]; then
        shift
        targets=("$@")
        break
    fi
    configure+=("$1")
    shift
done
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    # Paths below the checkout's parent are hashed relative to it, so worktrees beside each other share
    # their compiled objects.
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd .. && pwd)}"
fi
if [ ! -f build/build.ninja ]; then
    cmake -S . -B build -G Ninja "${launcher[@]}" "${configure[@]}"
elif ((${#configure[@]})); then
    cmake -S . -B build "${configure[@]}"
fi
if ((${#targets[@]})); then
    cmake --build build -j "$(nproc)" --target "${targets[@]}"
else
    cmake --build build -j "$(nproc)"
fi
