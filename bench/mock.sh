#!/usr/bin/env bash
# The mock service's throughput, driven by wrk (64 connections, the same body for every server of a
# comparison), side by side in one run:
#   - 20 XPath rules, the request matching the 20th beside one matching the 1st (goal: within 10 %);
#   - exact-match dispatch over a suite of 10 cases beside one of 10,000 (goal: within 10 %), and the time
#     from the start of the 10,000-case mock to its first answer (goal: within 1 s);
#   - the 20th rule beside the demo service answering the same body (goal: at least 0.5 x);
#   - the 20th rule beside mountebank with the same 20 rules as xpath predicates, when it is installed in
#     bench/mountebank/ (`npm install mountebank` there; never committed; goal: at least 40 x);
#   - `delay 100` at about 200 requests/s (20 connections): the latency percentiles wrk reports.
# Usage: bench/mock.sh [build-folder] [seconds-per-run]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
seconds=${2:-10}
connections=${CONNECTIONS:-64}
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

envelope() { # the client's envelope around a request text
    local escaped
    escaped=$(printf '%s' "$1" | sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g')
    printf '<?xml version="1.0"?><SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/" xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:SOAP-ENC="http://schemas.xmlsoap.org/soap/encoding/"><SOAP-ENV:Body SOAP-ENV:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><NS1:PrepareResponse xmlns:NS1="urn:UQEVPortalIntf-DUVORuvozu"><ARequest xsi:type="xsd:string">%s</ARequest></NS1:PrepareResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>' "$escaped"
}
request() { # request number $1
    printf '<Requests><Type%s><CustomerId>C-%s</CustomerId><Region>North</Region><Note>bench</Note></Type%s></Requests>' "$1" "$1" "$1"
}
answer() {
    printf '<Response><Status>OK</Status><Case>%s</Case><Rows><Row>1</Row><Row>2</Row></Rows></Response>' "$1"
}
make_suite() { # folder, cases
    mkdir -p "$1"
    for ((i = 1; i <= $2; i++)); do
        request "$i" >"$1/c$i.request.xml"
        answer "$i" >"$1/c$i.expected.xml"
    done
}

make_suite "$work/rules20" 20
for ((i = 1; i <= 20; i++)); do
    echo "when /Requests/Type$i/CustomerId=C-$i answer c$i"
done >"$work/rules20/mock.rules"
make_suite "$work/cases10" 10
make_suite "$work/cases10000" 10000
mkdir -p "$work/delay"
request 1 >"$work/delay/slow.request.xml"
answer 1 >"$work/delay/slow.expected.xml"
echo "delay 100" >"$work/delay/slow.checks"
envelope "$(request 20)" >"$work/body20.xml"
envelope "$(request 1)" >"$work/body1.xml"
envelope "$(request 5)" >"$work/body5.xml"
envelope "$(request 5000)" >"$work/body5000.xml"

cat >"$work/post.lua" <<'LUA'
wrk.method = "POST"
wrk.headers["Content-Type"] = "text/xml"
wrk.headers["SOAPAction"] = '"urn:UQEVPortalIntf-DUVORuvozu#PrepareResponse"'
local f = io.open(os.getenv("BODY_FILE"), "rb")
wrk.body = f:read("*a")
f:close()
LUA

now_ms() { date +%s%3N; }
# Starts qevtester --mock on a free port; sets $url, and $first_answer_ms (from the start to the first
# answered call).
start_mock() { # suite, body
    local out="$work/mock-$RANDOM.out" start
    start=$(now_ms)
    "$build/qevtester" --mock "$1" --listen 127.0.0.1:0 >"$out" &
    pids+=($!)
    url=
    for _ in $(seq 600); do
        url=$(sed -n '1s/.* at \(http[^ ]*\)$/\1/p' "$out")
        [ -n "$url" ] && break
        sleep 0.05
    done
    [ -n "$url" ] || { echo "the mock of $1 did not start" >&2; exit 1; }
    curl -s -o /dev/null --data-binary @"$2" -H 'Content-Type: text/xml' "$url"
    first_answer_ms=$(($(now_ms) - start))
}
stop_last() {
    kill "${pids[-1]}" 2>/dev/null || true
    wait "${pids[-1]}" 2>/dev/null || true
    unset 'pids[-1]'
}
# Runs wrk; prints its requests per second; its whole output goes to $work/wrk.last.
rate() { # url, body, [connections]
    BODY_FILE=$2 wrk -t2 -c"${3:-$connections}" -d"${seconds}s" --latency -s "$work/post.lua" "$1" >"$work/wrk.last"
    if grep -q "Non-2xx" "$work/wrk.last"; then
        echo "wrk saw answers that were not 200 from $1:" >&2
        grep "Non-2xx" "$work/wrk.last" >&2
    fi
    awk '/^Requests\/sec:/ { print $2 }' "$work/wrk.last"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "wrk -t2 -c$connections -d${seconds}s, loopback; $(nproc) processors"
start_mock "$work/rules20" "$work/body20.xml"
r20=$(rate "$url" "$work/body20.xml")
r1=$(rate "$url" "$work/body1.xml")
r20b=$(rate "$url" "$work/body20.xml")
stop_last
echo "20 rules, matching the 20th: $r20 req/s (again: $r20b); matching the 1st: $r1 req/s; 1st / 20th: $(ratio "$r1" "$r20") (goal: within 10 %)"

start_mock "$work/cases10" "$work/body5.xml"
c10=$(rate "$url" "$work/body5.xml")
stop_last
start_mock "$work/cases10000" "$work/body5000.xml"
c10000=$(rate "$url" "$work/body5000.xml")
echo "exact match: 10 cases $c10 req/s, 10,000 cases $c10000 req/s; 10 / 10,000: $(ratio "$c10" "$c10000") (goal: within 10 %)"
echo "10,000 cases: first answer ${first_answer_ms} ms after the start (goal: 1000 ms)"
stop_last

port=$((20000 + RANDOM % 10000))
"$build/qevdemo" --address 127.0.0.1 --port "$port" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.1; done
demo=$(rate "http://127.0.0.1:$port/soap/DUvoRuvozu" "$work/body20.xml")
stop_last
start_mock "$work/rules20" "$work/body20.xml"
r20c=$(rate "$url" "$work/body20.xml")
stop_last
echo "demo service, same body: $demo req/s; the mock's 20th rule in turn: $r20c req/s; mock / demo: $(ratio "$r20c" "$demo") (goal: at least 0.5)"

mb=bench/mountebank/node_modules/.bin/mb
if [ -x "$mb" ]; then
    mbport=$((30000 + RANDOM % 10000))
    impport=$((mbport + 1))
    "$mb" --port "$mbport" --loglevel warn --logfile "$work/mb-file.log" --pidfile "$work/mb.pid" >"$work/mb.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 200); do curl -s -o /dev/null "http://127.0.0.1:$mbport/imposters" && break; sleep 0.1; done
    stubs=
    for ((i = 1; i <= 20; i++)); do
        body=$(envelope "$(answer "$i")" | sed 's/"/\\"/g')
        stubs+="${stubs:+,}{\"predicates\":[{\"contains\":{\"body\":\"<CustomerId>C-$i</CustomerId>\"},\"xpath\":{\"selector\":\"//ARequest\"}}],\"responses\":[{\"is\":{\"statusCode\":200,\"headers\":{\"Content-Type\":\"text/xml\"},\"body\":\"$body\"}}]}"
    done
    curl -s -o /dev/null -X POST -H 'Content-Type: application/json' "http://127.0.0.1:$mbport/imposters" \
        -d "{\"port\":$impport,\"protocol\":\"http\",\"stubs\":[$stubs]}"
    mbrate=$(rate "http://127.0.0.1:$impport/soap/DUvoRuvozu" "$work/body20.xml")
    stop_last
    start_mock "$work/rules20" "$work/body20.xml"
    r20d=$(rate "$url" "$work/body20.xml")
    stop_last
    echo "mountebank, the same 20 rules as xpath predicates: $mbrate req/s; the mock in turn: $r20d req/s; mock / mountebank: $(ratio "$r20d" "$mbrate") (goal: at least 40)"
else
    echo "mountebank: not installed in bench/mountebank/ (cd bench/mountebank && npm install mountebank)"
fi

start_mock "$work/delay" "$work/body1.xml"
rate "$url" "$work/body1.xml" 20 >/dev/null
stop_last
echo "delay 100 over 20 connections: $(awk '/^Requests\/sec:/ { print $2 }' "$work/wrk.last") req/s; latency $(awk '/^ +(50|90|99)%/ { printf "p%s %s  ", $1, $2 }' "$work/wrk.last")(goal: 100 to 120 ms)"
