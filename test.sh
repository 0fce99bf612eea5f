#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test through ctest.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/build.sh -DQEV_WERROR=ON
cd build
ctest --output-on-failure -j "$(nproc)" --timeout 300
