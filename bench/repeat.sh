#!/usr/bin/env bash
# The command-line sender's --repeat run against the demo service on loopback: the same request
# 1000 times over 8 connections at once (change with REPEAT and PARALLEL). The sender prints the
# latencies, the requests per second and its resident memory before and after the calls.
# Goals: at least 1000 requests per second; memory growth under 5 MB.
# Usage: bench/repeat.sh [build-folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
repeat=${REPEAT:-1000}
parallel=${PARALLEL:-8}

# The demo service of with-demo.sh on a free port; $QEV_DEMO_URL is its address.
scripts/with-demo.sh bash -c '
    echo "qevtester --send demo/requests/OrderStatus.xml --to $QEV_DEMO_URL --repeat $0 --parallel $1"
    "$2/qevtester" --send demo/requests/OrderStatus.xml --to "$QEV_DEMO_URL" --repeat "$0" --parallel "$1"
' "$repeat" "$parallel" "$build"
