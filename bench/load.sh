#!/usr/bin/env bash
# Load runs side by side, on loopback:
#  1. throughput against the demo service: qevtester --load --users 64 for 30 s beside wrk -c 64 -t 2
#     sending the same envelope with keep-alive (goal: at least 0.8 x wrk's requests a second,
#     although we read every answer);
#  2. truth under a stall: bench/stall_server.py answers in 1 ms but stalls 1 s every 10 s; driven
#     at 100 calls a second for 60 s, our p99 and p99.9 beside the values the schedule gives
#     (goal: within 10 %), with what wrk (a closed loop) and --repeat (a closed loop) report.
# Usage: bench/load.sh [build-folder]; DURATION and STALL_DURATION shorten the runs.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
duration=${DURATION:-30}
stall_duration=${STALL_DURATION:-60}
command -v wrk >/dev/null || { echo "load.sh: wrk is missing (scripts/deps.sh installs it)" >&2; exit 1; }
work=$(mktemp -d)
server=
trap '[ -n "$server" ] && kill $server 2>/dev/null; rm -rf "$work"' EXIT
request=demo/requests/OrderStatus.xml

# The envelope the client sends, as the stub received it: wrk sends the same bytes.
start_stub() {
    CAPTURE="$work/envelope.xml" python3 bench/stall_server.py "$@" >"$work/port" &
    server=$!
    for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
    port=$(cat "$work/port")
}
start_stub 1000000 0 1000000
"$build/qevtester" --send "$request" --to "http://127.0.0.1:$port/soap/DUvoRuvozu" >/dev/null
kill $server; wait $server 2>/dev/null || true; server=
cat >"$work/post.lua" <<LUA
wrk.method = "POST"
local f = io.open("$work/envelope.xml", "rb")
wrk.body = f:read("*a")
f:close()
wrk.headers["Content-Type"] = "text/xml"
wrk.headers["SOAPAction"] = '"urn:UQEVPortalIntf-DUVORuvozu#PrepareResponse"'
LUA

echo "== 1. Throughput against the demo service, 64 callers for ${duration} s"
scripts/with-demo.sh bash -c '
    echo "wrk -c 64 -t 2 -d $1s (the same envelope, keep-alive)"
    wrk -c 64 -t 2 -d "$1s" -s "$2" "$QEV_DEMO_URL" | tee "$3/wrk.txt"
    echo "qevtester --load '"$request"' --users 64 --duration $1s"
    "$0/qevtester" --load '"$request"' --to "$QEV_DEMO_URL" --users 64 --duration "$1s" | tee "$3/ours.txt"
' "$build" "$duration" "$work/post.lua" "$work"
wrk_rate=$(awk '/Requests\/sec/ {print $2}' "$work/wrk.txt")
our_rate=$(awk '/calls a second/ {print $6}' "$work/ours.txt")
python3 -c "import sys; w, o = float(sys.argv[1]), float(sys.argv[2]); print(f'wrk {w:.0f}/s, ours {o:.0f}/s: {o / w:.2f} x (goal >= 0.8)')" "$wrk_rate" "$our_rate"

echo
echo "== 2. A stall of 1 s every 10 s, 100 calls a second for ${stall_duration} s"
start_stub 10 1 5
url="http://127.0.0.1:$port/soap/DUvoRuvozu"
"$build/qevtester" --load "$request" --to "$url" --rate 100 --duration "${stall_duration}s" --json "$work/stall.json" \
    | tee "$work/stall.txt"
kill $server; wait $server 2>/dev/null || true; server=
python3 - "$work/stall.txt" "$stall_duration" <<'PY'
import math, re, sys
# The latencies the schedule gives: a call due at t during a stall [s, s+1) waits until s+1, then 1 ms.
duration = float(sys.argv[2])
latencies = []
for i in range(int(duration * 100)):
    t = i / 100
    wait = 0.0
    if t >= 5 and (t - 5) % 10 < 1:
        wait = 1 - (t - 5) % 10
    latencies.append((wait + 0.001) * 1000)
latencies.sort()
def pct(p):
    return latencies[max(1, math.ceil(p / 100 * len(latencies))) - 1]
line = next(l for l in open(sys.argv[1]) if l.startswith("OrderStatus"))
fields = line.split()
ours = {"p99": float(fields[5]), "p99.9": float(fields[6])}
for name, p in (("p99", 99), ("p99.9", 99.9)):
    print(f"{name}: schedule {pct(p):.1f} ms, ours {ours[name]:.1f} ms ({ours[name] / pct(p):.3f} x; goal within 10 %)")
PY
echo "wrk -c 1 -t 1 (a closed loop: the stall hides)"
start_stub 10 1 5
wrk -c 1 -t 1 -d "${stall_duration}s" --latency -s "$work/post.lua" "http://127.0.0.1:$port/soap/DUvoRuvozu" \
    | grep -E 'Latency|99%|Requests/sec'
kill $server; wait $server 2>/dev/null || true; server=
echo "qevtester --send --repeat $((stall_duration * 100)) (a closed loop: the stall hides)"
start_stub 10 1 5
"$build/qevtester" --send "$request" --to "http://127.0.0.1:$port/soap/DUvoRuvozu" --repeat $((stall_duration * 100)) \
    --parallel 1 --progress 2>&1 >/dev/null | grep -vE '^\s*$' | tail -8 || true
