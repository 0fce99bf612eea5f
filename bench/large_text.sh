#!/usr/bin/env bash
# A one-line envelope of 50 MB (or as given) into the "Response" box: the multi-line text box of
# before beside the large-text view, each in its own process so that peak memory is its own.
# Usage: bench/large_text.sh [build-folder] [megabytes]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
megabytes=${2:-50}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
"$build/bench_large_text" memo "$megabytes"
"$build/bench_large_text" view "$megabytes"
