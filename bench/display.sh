#!/usr/bin/env bash
# The first answer of a run on a real X display (a virtual one, Xvfb, whose OpenGL is Mesa's software
# rasteriser), where the browser views start while the call runs: the window driven by
# bench_window_send without a warm-up call, three calls per run, several runs. Prints each call's
# longest pause of the window (goal: at most 100 ms) and its time from the click to the answer
# shown. With --against, an earlier build runs alternately in the same loop.
# Usage: bench/display.sh [build-folder] [--against other-build-folder] [runs]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/build-arguments.sh"
runs=${1:-3}
work=$(mktemp -d)
server=""
trap '[ -z "$server" ] || kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
source "$here/small-answer-server.sh"
export QT_QPA_PLATFORM=xcb QTWEBENGINE_DISABLE_SANDBOX=1

one_run() { # build-folder label
    local folder="$work/$2"
    mkdir -p "$folder"
    cp "$1/qevportal.xslt" "$1/libqevbrowser.so" "$folder/"
    echo "$2:"
    xvfb-run -a -s "-screen 0 1280x1024x24" "$1/bench_window_send" --folder "$folder" --address "$url" --runs 3 \
        2>/dev/null | grep '^run' | sed 's/ peak_growth_mb=.*//'
}
for i in $(seq "$runs"); do
    one_run "$build" client
    [ -z "$against" ] || one_run "$against" "against"
done
