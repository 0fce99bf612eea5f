#!/usr/bin/env bash
# Suites run side by side with the standard tools, in one run:
#  1. 1,000 cases of varied requests, kept from a demo service (`--send FILE --record`), then sent
#     again by a shell loop that does per case what a tester without the client does (curl posts the
#     envelope the client sends, `xmllint --c14n` of the expected document and of the answer, `diff`)
#     and by `qevtester --run SUITE --parallel 8`, in turns: median wall times and the ratio (goal: at
#     most 0.1), and the run's resident memory growth: its peak beside the peak of a run of one case
#     of the same suite (goal: under 10 MB).
#  2. A suite of 100,000 small cases against a loopback server that notes when each request comes
#     in: the time from the start of `qevtester --run SUITE --shard 1/100`, and of the whole suite,
#     to the first request the server sees (goal: within 1 s); the run is ended there. Beside them
#     the whole process of a run whose filter matches no case: listing, sorting and filtering alone.
# Usage: bench/suite.sh [build] [rounds]          (default: build 3)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# A demo service of its own on a free port for the whole script; $QEV_DEMO_URL is its address.
if [ -z "${QEV_DEMO_URL:-}" ]; then
    exec "$here/../scripts/with-demo.sh" "$here/$(basename "$0")" "$@"
fi
source "$here/build-arguments.sh"
rounds=${1:-3}
cases=${CASES:-1000}
big=${BIG_CASES:-100000}
for tool in curl xmllint diff python3; do
    command -v "$tool" >/dev/null || { echo "needs $tool (scripts/deps.sh installs it)"; exit 2; }
done
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)"; exit 2; }
work=$(mktemp -d)
server=""
run=""
cleanup() {
    [ -n "$run" ] && kill "$run" 2>/dev/null
    [ -n "$server" ] && kill "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# "median (lowest-highest)" of the numbers of a file.
spread() { sort -n "$1" | awk '{ v[NR] = $1 } END { printf "%d ms (%d-%d)", v[int((NR + 1) / 2)], v[1], v[NR] }'; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# --- 1. 1,000 cases against the demo service ---------------------------------------------------

# The envelope the client sends for a request, as a prefix and suffix around the escaped request
# text, taken from the client itself so that curl posts the same bytes.
printf '<Marker/>' >"$work/marker.xml"
"$build/qevtester" --send "$work/marker.xml" --to "$QEV_DEMO_URL" --envelope >/dev/null 2>"$work/envelopes"

mkdir -p "$work/requests" "$work/envelope" "$work/suite"
python3 - "$work" "$cases" <<'PY'
import sys
from xml.sax.saxutils import escape
work, count = sys.argv[1], int(sys.argv[2])
envelopes = open(work + '/envelopes', encoding='utf-8').read()
start = envelopes.index('<?xml')
request = envelopes[start:envelopes.index('</SOAP-ENV:Envelope>', start) + len('</SOAP-ENV:Envelope>')]
marker = escape('<Marker/>')
assert request.count(marker) == 1, 'the marker request is not in the envelope'
prefix, suffix = request.split(marker)
regions = ['North', 'South', 'East', 'West']
for i in range(count):
    kind = i % 4
    if kind == 0:
        fields = ('<CustomerId>C-%04d</CustomerId><Region>%s</Region><MaxRows>%d</MaxRows>'
                  '<ContactName>Contact %d</ContactName>' % (i, regions[i // 4 % 4], i % 50 + 1, i))
        text = '<Requests><CustomerQuery>%s</CustomerQuery></Requests>' % fields
    elif kind == 1:
        lines = ''.join('<Lines>%d x item %d</Lines>' % (n + 1, i + n) for n in range(i % 5 + 1))
        text = ('<Requests><OrderStatus><OrderNumber>ORD-%05d</OrderNumber><FromDate>2024-%02d-01</FromDate>'
                '%s</OrderStatus></Requests>' % (i, i % 12 + 1, lines))
    elif kind == 2:
        notes = ''.join('<Note>note %d of shipment %d</Note>' % (n, i) for n in range(i % 3))
        text = ('<Requests><Shipment><ShipmentId>SH-%d</ShipmentId><Weight>%d.5</Weight>'
                '<ShipDate>2024-05-%02d</ShipDate>%s</Shipment></Requests>' % (i, i % 90, i % 28 + 1, notes))
    else:
        text = '<Ping><From>bench</From><Sequence>%d</Sequence><Text>any other document %d</Text></Ping>' % (i, i)
    text = '<?xml version="1.0" encoding="UTF-8"?>\n' + text + '\n'
    name = 'case-%05d' % i
    open('%s/requests/%s.xml' % (work, name), 'w', encoding='utf-8').write(text)
    open('%s/envelope/%s.xml' % (work, name), 'w', encoding='utf-8').write(prefix + escape(text) + suffix)
PY

# Each case kept from the demo service's answer, as a tester keeps one, then its checks written.
made=$(now_ms)
ls "$work/requests" | sed 's/\.xml$//' | xargs -P 4 -I{} \
    "$build/qevtester" --send "$work/requests/{}.xml" --to "$QEV_DEMO_URL" --record "$work/suite/{}" \
    >/dev/null 2>>"$work/record.log" || { echo "cases could not be recorded:"; grep -v 'recorded the case' "$work/record.log"; exit 1; }
for f in "$work"/suite/*.checks; do
    printf 'ignore //Timestamp\nignore //Summary/Period\nexpect //Status=OK\n' >"$f"
done
made=$(($(now_ms) - made))

tools() {
    local expected
    for envelope in "$work"/envelope/*.xml; do
        expected="$work/suite/$(basename "$envelope" .xml).expected.xml"
        curl -s -o "$work/answer.xml" -H 'Content-Type: text/xml; charset="utf-8"' \
            -H 'SOAPAction: "urn:UQEVPortalIntf-DUVORuvozu#PrepareResponse"' \
            --data-binary @"$envelope" "$QEV_DEMO_URL"
        xmllint --c14n "$expected" >"$work/expected.c14n"
        xmllint --c14n "$work/answer.xml" >"$work/answer.c14n"
        diff "$work/expected.c14n" "$work/answer.c14n" >/dev/null || true
    done
}
export -f tools
export work

# "wall-ms peak-kB" of one run of the command; its standard output goes to $work/out.
measure() {
    local began status=0
    began=$(now_ms)
    /usr/bin/time -q -f "%M" -o "$work/peak" "$@" >"$work/out" || status=$?
    echo "$(($(now_ms) - began)) $(tail -1 "$work/peak")"
    return "$status"
}

: >"$work/tools.wall"; : >"$work/run.wall"; : >"$work/run.peak"; : >"$work/one.peak"
for ((r = 0; r < rounds; ++r)); do
    read -r wall _ < <(measure bash -c tools)
    echo "$wall" >>"$work/tools.wall"
    measure "$build/qevtester" --run "$work/suite" --to "$QEV_DEMO_URL" --parallel 8 >"$work/measured" ||
        { echo "the run of $cases cases did not pass:"; grep -v '^PASS' "$work/out" | head -20; exit 1; }
    read -r wall peak <"$work/measured"
    passed=$(grep -c '^PASS' "$work/out" || true)
    [ "$passed" = "$cases" ] || { echo "$passed of $cases cases passed"; exit 1; }
    echo "$wall" >>"$work/run.wall"; echo "$peak" >>"$work/run.peak"
    measure "$build/qevtester" --run "$work/suite" --to "$QEV_DEMO_URL" --filter case-00000 >"$work/measured"
    read -r _ peak <"$work/measured"
    echo "$peak" >>"$work/one.peak"
done

tw=$(median <"$work/tools.wall"); rw=$(median <"$work/run.wall")
rp=$(median <"$work/run.peak"); op=$(median <"$work/one.peak")
printf '%d cases against the demo service (made in %.1f s), %d rounds (medians)\n' "$cases" \
    "$(awk -v m="$made" 'BEGIN { print m / 1000 }')" "$rounds"
printf '%-52s %s\n' "shell loop: curl, xmllint --c14n x2, diff per case" "$(spread "$work/tools.wall")"
printf '%-52s %s\n' "qevtester --run --parallel 8" "$(spread "$work/run.wall")"
awk -v r="$rw" -v t="$tw" 'BEGIN { printf "ratio to the tools: %.3f (goal: at most 0.1)\n", r / t }'
awk -v p="$rp" -v o="$op" 'BEGIN {
    printf "peak resident memory: %.1f MB for %s cases, %.1f MB for one; growth %.1f MB (goal: under 10 MB)\n",
        p / 1024, "'"$cases"'", o / 1024, (p - o) / 1024 }'

# --- 2. 100,000 cases: start to the first request ----------------------------------------------

mkdir -p "$work/big"
made=$(now_ms)
python3 - "$work/big" "$big" <<'PY'
import os, sys
folder, count = sys.argv[1], int(sys.argv[2])
expected = b'<Response><EchoResponse><Status>accepted</Status><Size>1024</Size></EchoResponse></Response>'
for i in range(count):
    base = os.path.join(folder, 'case-%06d' % i)
    with open(base + '.request.xml', 'wb') as f:
        f.write(b'<Requests><Echo><Id>%d</Id></Echo></Requests>' % i)
    with open(base + '.expected.xml', 'wb') as f:
        f.write(expected)
PY
made=$(($(now_ms) - made))

stamps="$work/stamps"
: >"$stamps"
source "$here/small-answer-server.sh"

# Milliseconds from the start of the run to the first request the server sees; the run is then ended.
first_request() {
    local began arrived
    began=$(date +%s%N)
    "$build/qevtester" --run "$work/big" --to "$url" "$@" >/dev/null &
    run=$!
    local ended=0
    until arrived=$(awk -v b="$began" '$1 > b { print $1; exit }' "$stamps") && [ -n "$arrived" ]; do
        ((ended == 0)) || { echo "the run ended before its first request" >&2; exit 1; }
        kill -0 "$run" 2>/dev/null || ended=1 # its stamp may have come meanwhile: one more look
        sleep 0.005
    done
    kill "$run" 2>/dev/null || true # a small part may have ended already
    wait "$run" 2>/dev/null || true
    run=""
    echo $(((arrived - began) / 1000000))
}

: >"$work/shard.first"; : >"$work/all.first"; : >"$work/listed"
for ((r = 0; r < rounds; ++r)); do
    first_request --shard 1/100 >>"$work/shard.first"
    first_request >>"$work/all.first"
    read -r wall _ < <(measure "$build/qevtester" --run "$work/big" --to "$url" --filter no-such-case)
    echo "$wall" >>"$work/listed"
done
printf '%d cases (%d files made in %.1f s), start to first request, %d rounds (medians)\n' "$big" $((2 * big)) \
    "$(awk -v m="$made" 'BEGIN { print m / 1000 }')" "$rounds"
printf '%-44s %s (goal: within 1000 ms)\n' "qevtester --run --shard 1/100" "$(spread "$work/shard.first")"
printf '%-44s %s (goal: within 1000 ms)\n' "qevtester --run (all cases)" "$(spread "$work/all.first")"
printf '%-44s %s, the whole process\n' "qevtester --run --filter no-such-case" "$(spread "$work/listed")"
