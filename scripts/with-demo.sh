#!/usr/bin/env bash
# Runs a command while a demo service of its own listens on a free loopback port, then stops it.
# The command finds the address in QEV_DEMO_URL; its exit status is this script's.
# Usage: scripts/with-demo.sh COMMAND [ARGS...]
set -euo pipefail
cd "$(dirname "$0")/.."
listening() { timeout 2 bash -c "exec 3<>/dev/tcp/127.0.0.1/$1" 2>/dev/null; }
port=$((20000 + RANDOM % 20000))
while listening "$port"; do port=$((20000 + RANDOM % 20000)); done
build/qevdemo --address 127.0.0.1 --port "$port" >/dev/null 2>&1 &
demo=$!
trap 'kill $demo 2>/dev/null' EXIT
for _ in $(seq 50); do listening "$port" && break; sleep 0.1; done
export QEV_DEMO_URL=http://127.0.0.1:$port/soap/DUvoRuvozu
"$@"
