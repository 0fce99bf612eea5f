#!/usr/bin/env bash
# Whole-process start-up: time from launching the client until its window is mapped (its first
# paint follows at once), over several runs in a virtual X server. The goal is under 0.3 s:
# the browser views start their engine only when an answer is first shown.
# Usage: bench/startup.sh [build-folder] [runs]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-5}
command -v xdotool >/dev/null || { echo "needs xdotool (apt-get install xdotool)"; exit 2; }
command -v Xvfb >/dev/null || { echo "needs Xvfb (apt-get install xvfb)"; exit 2; }

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb=$!
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
cp "$build/qevtester" "$build/qevportal.xslt" "$work/"
sleep 0.5
export DISPLAY=$display QTWEBENGINE_DISABLE_SANDBOX=1

total=0
for i in $(seq "$runs"); do
    start=$(date +%s%N)
    "$work/qevtester" >/dev/null 2>&1 &
    app=$!
    # Polled every few milliseconds: xdotool's own --sync waits in much coarser steps.
    until xdotool search --onlyvisible --name "QEV Dazive Tester" >/dev/null 2>&1; do sleep 0.005; done
    end=$(date +%s%N)
    ms=$(((end - start) / 1000000))
    echo "run $i: window shown after ${ms} ms"
    total=$((total + ms))
    kill -TERM $app; wait $app 2>/dev/null || true
done
echo "mean: $((total / runs)) ms over $runs runs (goal: under 300 ms)"
