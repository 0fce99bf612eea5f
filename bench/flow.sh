#!/usr/bin/env bash
# A chained flow over a data file, side by side in one run: the demo suite's session flow (open a
# session, take its id from the answer, query twice with it, close it) once per row of a data file of
# ROWS rows (default 1,000), run by
#   - `qevtester --run SUITE --parallel 8`: every answer compared with its expected document and the
#     id taken with `set session //SessionId`;
#   - a shell loop doing the same with the standard tools: curl posts the envelope the client sends,
#     `xmllint --xpath` takes the id out of the answer (the return text, then the id in it), sed puts
#     it into the next request, and each answer's Status is read with xmllint;
# in turns, ROUNDS times (default 3): median wall times and the ratio (goal: at most 0.1), and the peak
# resident memory of the run beside that of a run of one row.
# Usage: bench/flow.sh [build] [rounds]          (default: build 3)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${QEV_DEMO_URL:-}" ]; then
    exec "$here/../scripts/with-demo.sh" "$here/$(basename "$0")" "$@"
fi
source "$here/build-arguments.sh"
rounds=${1:-3}
rows=${ROWS:-1000}
for tool in curl xmllint sed python3; do
    command -v "$tool" >/dev/null || { echo "needs $tool (scripts/deps.sh installs it)"; exit 2; }
done
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)"; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
now_ms() { echo $(($(date +%s%N) / 1000000)); }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# The suite: the demo's session flow with a data file of its own.
mkdir -p "$work/suite/session" "$work/one/session"
cp "$here/../demo/suite/variables" "$work/suite/"
cp "$here/../demo/suite/session/"* "$work/suite/session/"
cp -r "$work/suite/." "$work/one/"
{ echo "row"; seq 1 "$rows"; } >"$work/suite/session/data.csv"
printf 'row\n1\n' >"$work/one/session/data.csv"

# The envelope the client sends, as a prefix and a suffix around the escaped request text.
printf '<Marker/>' >"$work/marker.xml"
"$build/qevtester" --send "$work/marker.xml" --to "$QEV_DEMO_URL" --envelope >/dev/null 2>"$work/envelopes"
python3 - "$work" <<'PY'
import sys
from xml.sax.saxutils import escape
work = sys.argv[1]
envelopes = open(work + '/envelopes', encoding='utf-8').read()
start = envelopes.index('<?xml')
request = envelopes[start:envelopes.index('</SOAP-ENV:Envelope>', start) + len('</SOAP-ENV:Envelope>')]
prefix, suffix = request.split(escape('<Marker/>'))
steps = {
    'open': '<OpenSession/>',
    'query1': '<SessionQuery><SessionId>SESSION</SessionId><Item>qevtester asks, call 1</Item></SessionQuery>',
    'query2': '<SessionQuery><SessionId>SESSION</SessionId><Item>qevtester asks, call 2</Item></SessionQuery>',
    'close': '<CloseSession><SessionId>SESSION</SessionId></CloseSession>',
}
for name, text in steps.items():
    open('%s/%s.envelope' % (work, name), 'w', encoding='utf-8').write(prefix + escape(text) + suffix)
PY

loop() {
    local session
    post() {
        curl -s -H 'Content-Type: text/xml; charset="utf-8"' \
            -H 'SOAPAction: "urn:UQEVPortalIntf-DUVORuvozu#PrepareResponse"' --data-binary @- "$QEV_DEMO_URL"
    }
    returned() { xmllint --xpath 'string(//*[local-name()="return"])' -; }
    for ((row = 1; row <= rows; ++row)); do
        session=$(post <"$work/open.envelope" | returned | xmllint --xpath 'string(//SessionId)' -)
        for step in query1 query2 close; do
            sed "s/SESSION/$session/" "$work/$step.envelope" | post | returned |
                xmllint --xpath 'string(//Status)' - >/dev/null
        done
    done
}
export -f loop
export work rows

measure() {
    local began
    began=$(now_ms)
    /usr/bin/time -q -f "%M" -o "$work/peak" "$@" >"$work/out"
    echo "$(($(now_ms) - began)) $(tail -1 "$work/peak")"
}

: >"$work/loop.wall"; : >"$work/run.wall"; : >"$work/run.peak"; : >"$work/one.peak"
for ((r = 0; r < rounds; ++r)); do
    read -r wall _ < <(measure bash -c loop)
    echo "$wall" >>"$work/loop.wall"
    read -r wall peak < <(measure "$build/qevtester" --run "$work/suite" --to "$QEV_DEMO_URL" --parallel 8)
    grep -q "$((rows * 4)) cases: $((rows * 4)) passed" "$work/out" || { echo "the run did not pass:"; tail -3 "$work/out"; exit 1; }
    echo "$wall" >>"$work/run.wall"
    echo "$peak" >>"$work/run.peak"
    read -r _ peak < <(measure "$build/qevtester" --run "$work/one" --to "$QEV_DEMO_URL")
    echo "$peak" >>"$work/one.peak"
done
loop_ms=$(median <"$work/loop.wall")
run_ms=$(median <"$work/run.wall")
echo "flow of 4 steps x $rows rows, median of $rounds rounds"
echo "  shell loop (curl, xmllint, sed):       $loop_ms ms"
echo "  qevtester --run --parallel 8:          $run_ms ms  ratio $(awk -v a="$run_ms" -v b="$loop_ms" 'BEGIN { printf "%.3f", a / b }') (goal <= 0.1)"
echo "  peak resident: $(median <"$work/run.peak") kB for $rows rows, $(median <"$work/one.peak") kB for 1 row"
