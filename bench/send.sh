#!/usr/bin/env bash
# Whole-process send benchmark against a loopback server, beside the standard tools in the same run:
# curl posts the same envelope, xsltproc takes the return text out, xmllint writes it, xsltproc
# renders it with the same stylesheet. The client is its own window driven by bench_window_send (click on
# "Pošlji", wait until tmp.html is written and the answer shown). Prints the figures and the ratios.
# Growth of the peak memory is printed as a multiple of the answer beside its goal. With --against,
# a second build's client (an earlier one, with its own stylesheet) runs in the same loop, against
# the same servers and the same standard-tools figure, and the files both clients wrote are compared.
# The window has every part the client attaches to it (settings, history, checks, suites). With
# --trace, each measured click of the client (not of the other build) also prints the time stamps of
# its steps, from the click to the views' loads.
# Usage: bench/send.sh [build-folder] [--against other-build-folder] [--trace] [cases...]
#        cases: small rows big hang trickle (default: all)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/build-arguments.sh"
trace=""
if [ "${1:-}" = --trace ]; then
    trace=--trace
    shift
fi
cases=${*:-small rows big hang trickle}
work=$(mktemp -d)
servers=()
trap 'for p in "${servers[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
# Each client with its own build's stylesheet and browser engine library beside it.
cp "$build/qevportal.xslt" "$build/libqevbrowser.so" "$work/"
if [ -n "$against" ]; then
    mkdir "$work/against"
    cp "$against/qevportal.xslt" "$against/libqevbrowser.so" "$work/against/"
fi
export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1

# Answers and their envelopes; the request envelope the tools post (1 KB of request text).
python3 - "$work" <<'PY'
import sys
from xml.sax.saxutils import escape
work = sys.argv[1]
def envelope(text):
    return ('<?xml version="1.0"?><SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/" '
            'xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">'
            '<SOAP-ENV:Body><NS1:PrepareResponseResponse xmlns:NS1="urn:UQEVPortalIntf-DUVORuvozu">'
            '<return xsi:type="xsd:string">' + escape(text) + '</return></NS1:PrepareResponseResponse>'
            '</SOAP-ENV:Body></SOAP-ENV:Envelope>')
small = '<Response><EchoResponse><Status>accepted</Status><Size>1024</Size></EchoResponse></Response>'
rows = ['<Response><RowsResponse><Status>ok</Status>']
for i in range(20000):
    rows.append('<Row><Id>%d</Id><Name>Name %d</Name><City>City %d</City><Amount>%d.50</Amount><Note>note %d</Note></Row>' % (i, i, i % 97, i, i))
rows.append('</RowsResponse></Response>')
chunk = ('0123456789abcdefghijklmnopqrstuvwxyz' * 29127)[:1048576]
big = '<Response><DataResponse><Status>ok</Status>' + ''.join('<Chunk n="%d">%s</Chunk>' % (i, chunk) for i in range(50)) + '</DataResponse></Response>'
for name, text in (('small', small), ('rows', ''.join(rows)), ('big', big)):
    open('%s/%s.answer' % (work, name), 'w').write(text)
    open('%s/%s.envelope' % (work, name), 'w').write(envelope(text))
request = '<Requests><Echo>' + 'x' * (1024 - 33) + '</Echo></Requests>'
open('%s/request.envelope' % work, 'w').write(envelope(request).replace('PrepareResponseResponse', 'PrepareResponse').replace('return', 'ARequest'))
PY
cat > "$work/extract.xslt" <<'XSL'
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="text"/>
  <xsl:template match="/"><xsl:value-of select="/*/*[local-name()='Body']/*/*[1]"/></xsl:template>
</xsl:stylesheet>
XSL

start_server() { # mode [envelope]; sets port
    python3 "$here/loopback_server.py" "$@" >"$work/port" 2>/dev/null &
    servers+=($!)
    until [ -s "$work/port" ]; do sleep 0.02; done
    port=$(cat "$work/port")
    rm -f "$work/port"
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

tools_run() { # url -> ms
    local t0 t1
    t0=$(now_ms)
    curl -s -X POST --data-binary @"$work/request.envelope" -H 'Content-Type: text/xml' \
        -H 'SOAPAction: "urn:UQEVPortalIntf-DUVORuvozu#PrepareResponse"' "$1" -o "$work/t_resp.xml"
    xsltproc --huge "$work/extract.xslt" "$work/t_resp.xml" >"$work/t_answer.xml"
    xmllint --huge "$work/t_answer.xml" --output "$work/t_tmp.xml"
    xsltproc --huge --maxdepth 5000 "$work/qevportal.xslt" "$work/t_tmp.xml" >"$work/t_tmp.html"
    t1=$(now_ms)
    echo $((t1 - t0))
}

client_run() { # build folder url runs tools_ms answer_bytes case
    local label=client traced=$trace
    [ "$1" = "$build" ] || { label="client ($1)"; traced=""; }
    echo "$label:"
    "$1/bench_window_send" --folder "$2" --address "$3" --runs "$4" --warm-up "$warm" --attached $traced \
        2>/dev/null | tee "$work/client.out"
    python3 - "$work/client.out" "$5" "$6" "$7" "$label" <<'PY'
import re, sys
out, tools, answer, case, label = open(sys.argv[1]).read(), float(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
median = float(re.search(r"median_click_to_done_ms=([0-9.]+)", out).group(1))
growth = max(float(g) for g in re.findall(r"peak_growth_mb=([0-9.]+)", out))
anon = max(float(g) for g in re.findall(r"peak_anon_growth_mb=([0-9.]+)", out))
pause = max(int(p) for p in re.findall(r"longest_pause_ms=([0-9]+)", out))
time_goal = 0.5 if case == "small" else 1.0
print("%s: time %.0f ms = %.2f x the standard tools (goal <= %.1f x); longest pause %d ms (goal <= 100 ms)"
      % (label, median, median / tools, time_goal, pause))
multiple = growth * 1048576 / answer
memory_goal = "goal <= 3 x" if case != "small" else "no memory goal for a 1 KB answer"
print("%s: peak memory growth %.1f MB = %.2f x the answer (%s)" % (label, growth, multiple, memory_goal))
anon_goal = "goal <= 2 x" if case != "small" else "no memory goal for a 1 KB answer"
print("%s: peak growth of its own memory (RssAnon) %.1f MB = %.2f x the answer (%s)"
      % (label, anon, anon * 1048576 / answer, anon_goal))
PY
    [ -z "$traced" ] || python3 - "$work/client.out" <<'PY'
# The steps of all traced clicks: each step (by name and occurrence) with the median of its time
# since the click and of its own time, in the order of the median time since the click.
import re, statistics, sys
runs = {}
for line in open(sys.argv[1]):
    m = re.match(r"trace (\d+):\s+([0-9.]+)\s+([0-9.]+)\s+[0-9.]+%\s+(.*)$", line.rstrip("\n"))
    if m:
        runs.setdefault(int(m.group(1)), []).append((float(m.group(2)), float(m.group(3)), re.sub(r" \(\d+\)$", "", m.group(4))))
steps = {}
for run in runs.values():
    seen = {}
    for at, own, name in run:
        seen[name] = seen.get(name, 0) + 1
        steps.setdefault((name, seen[name]), []).append((at, own))
rows = sorted(((statistics.median(a for a, _ in v), statistics.median(o for _, o in v), k[0], len(v))
               for k, v in steps.items()), key=lambda r: r[0])
print("median of %d traced clicks: at ms, step ms, step (clicks that had it)" % len(runs))
for at, own, name, count in rows:
    print("  %8.2f %8.2f  %s (%d)" % (at, own, name, count))
PY
}

# The first call of a run starts the browser views' engine: a small call before the measured ones.
start_server serve "$work/small.envelope"
warm="http://127.0.0.1:$port/soap/DUvoRuvozu"

# Esc after the given time, on each transport; first with the browser views' engine already running
# (the end of the call alone), then on the first call of a run, which starts the engine while it
# waits; the cancel document is then the first page the views show.
escape_runs() { # url ms
    for transport in "" --ssl; do
        echo "transport ${transport:-default}, warm engine:"
        "$build/bench_window_send" --folder "$work" --address "$1" --escape-after "$2" --warm-up "$warm" $transport 2>/dev/null
        echo "transport ${transport:-default}, cold engine:"
        "$build/bench_window_send" --folder "$work" --address "$1" --escape-after "$2" $transport 2>/dev/null
    done
}

for case in $cases; do
    echo "== $case"
    case $case in
    small | rows | big)
        start_server serve "$work/$case.envelope"
        url="http://127.0.0.1:$port/soap/DUvoRuvozu"
        runs=1; [ "$case" = small ] && runs=10
        best=""
        for i in $(seq $runs); do
            ms=$(tools_run "$url"); [ -z "$best" ] || [ "$ms" -lt "$best" ] && best=$ms
        done
        peak=$( { /usr/bin/time -f %M xsltproc --huge --maxdepth 5000 "$work/qevportal.xslt" "$work/t_tmp.xml" >/dev/null; } 2>&1 | tail -1)
        echo "standard tools: ${best} ms (best of $runs), peak memory of the rendering step $((peak / 1024)) MB"
        answer_bytes=$(stat -c %s "$work/$case.answer")
        echo "answer $(python3 -c "print(round($answer_bytes/1048576,2))") MB"
        client_run "$build" "$work" "$url" "$runs" "$best" "$answer_bytes" "$case"
        if [ -n "$against" ]; then
            client_run "$against" "$work/against" "$url" "$runs" "$best" "$answer_bytes" "$case"
            for f in tmp.xml tmp.html; do
                cmp -s "$work/$f" "$work/against/$f" && same=same || same=DIFFERENT
                echo "$f of both clients: $same"
            done
        fi
        ;;
    hang)
        start_server full-backlog
        escape_runs "http://127.0.0.1:$port/soap/DUvoRuvozu" 2000
        ;;
    trickle)
        start_server trickle
        escape_runs "http://127.0.0.1:$port/soap/DUvoRuvozu" 7000
        ;;
    esac
done
