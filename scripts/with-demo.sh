#!/usr/bin/env bash
# Runs a command while a demo service of its own listens on a free loopback port, then stops it.
# The command finds the address in QEV_DEMO_URL; its exit status is this script's.
# Usage: scripts/with-demo.sh COMMAND [ARGS...]
set -euo pipefail
cd "$(dirname "$0")/.."
listening() { timeout 2 bash -c "exec 3<>/dev/tcp/127.0.0.1/$1" 2>/dev/null; }
# Ports below the system's range for outgoing connections, which a busy test run may hold.
first_ephemeral=$(cut -f1 /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || echo 32768)
demo=
trap '[ -n "$demo" ] && kill $demo 2>/dev/null' EXIT
# A port taken between the look and the bind ends the demo at once: try another.
for attempt in 1 2 3 4 5; do
    port=$((20000 + RANDOM % (first_ephemeral - 20000)))
    listening "$port" && continue
    build/qevdemo --address 127.0.0.1 --port "$port" >/dev/null 2>&1 &
    demo=$!
    for _ in $(seq 100); do
        listening "$port" && break 2
        kill -0 "$demo" 2>/dev/null || break
        sleep 0.1
    done
    kill "$demo" 2>/dev/null || true
    wait "$demo" 2>/dev/null || true
    demo=
done
if [ -z "$demo" ]; then
    echo "with-demo.sh: the demo service did not start listening (build/qevdemo)" >&2
    exit 1
fi
export QEV_DEMO_URL=http://127.0.0.1:$port/soap/DUvoRuvozu
"$@"
