#!/usr/bin/env bash
# A one-line envelope of 50 MB (or as given) into the "Response" box: the multi-line text box of
# before beside the large-text view, each in its own process so that peak memory is its own; then
# the view scrolled deep into that line and resized. With --against, a second build's view runs the
# same cases in turn with this one's.
# Usage: bench/large_text.sh [build-folder] [--against other-build-folder] [megabytes]
set -euo pipefail
source "$(dirname "$0")/build-arguments.sh"
builds=("$build")
[ -z "$against" ] || builds+=("$against")
megabytes=${1:-50}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
"$build/bench_large_text" memo "$megabytes"
for kind in view resize; do
    for b in "${builds[@]}"; do
        echo -n "$b: "
        "$b/bench_large_text" "$kind" "$megabytes"
    done
done
