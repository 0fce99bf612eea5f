#!/usr/bin/env bash
# Whole-process close during a call: the client (in a virtual X server) calls a loopback server that
# answers 100 MB; after a delay it is told to close (SIGTERM, which closes the window as the tester
# does) and the script times the close until the process has ended, and checks that the settings
# were saved. The delays fall into the transfer, the reading of the answer and its rendering.
# The goal: the client ends within a second of the close, whatever the call is doing.
# Usage: bench/close.sh [build-folder] [delays in seconds...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
shift || true
delays=${*:-0.5 1.0 1.5 2.0 2.5 3.0 4.0}
command -v xdotool >/dev/null || { echo "needs xdotool (apt-get install xdotool)"; exit 2; }
command -v Xvfb >/dev/null || { echo "needs Xvfb (apt-get install xvfb)"; exit 2; }

work=$(mktemp -d)
xvfb= server=
trap '[ -n "$server" ] && kill $server 2>/dev/null; [ -n "$xvfb" ] && kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
cp "$build/qevtester" "$build/qevportal.xslt" "$build/libqevbrowser.so" "$work/"

python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
chunk = ('0123456789abcdefghijklmnopqrstuvwxyz' * 29127)[:1048576]
text = '<Response><DataResponse><Status>ok</Status>' + ''.join(
    '<Chunk n="%d">%s</Chunk>' % (i, chunk) for i in range(100)) + '</DataResponse></Response>'
open(work + '/big.envelope', 'w').write(
    '<?xml version="1.0"?><SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/">'
    '<SOAP-ENV:Body><NS1:PrepareResponseResponse xmlns:NS1="urn:UQEVPortalIntf-DUVORuvozu">'
    '<return>' + text.replace('&', '&amp;').replace('<', '&lt;') + '</return></NS1:PrepareResponseResponse>'
    '</SOAP-ENV:Body></SOAP-ENV:Envelope>')
PY
python3 "$here/loopback_server.py" serve "$work/big.envelope" >"$work/port" 2>/dev/null &
server=$!
until [ -s "$work/port" ]; do sleep 0.02; done
url="http://127.0.0.1:$(cat "$work/port")/soap/DUvoRuvozu"

n=$((90 + RANDOM % 100))
while [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ]; do n=$((90 + RANDOM % 100)); done
Xvfb ":$n" -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=":$n"
[ "$(id -u)" = 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
sleep 1

now_ms() { echo $(($(date +%s%N) / 1000000)); }
cd "$work"
for delay in $delays; do
    rm -f tmp.xml tmp.html
    printf '[SETUP]\nServerCall=%s\n' "$url" >qevtester.boot
    ./qevtester >/dev/null 2>&1 &
    client=$!
    wid=
    for _ in $(seq 200); do
        wid=$(xdotool search --pid "$client" --name "QEV Dazive Tester" 2>/dev/null | tail -1) && [ -n "$wid" ] && break
        sleep 0.05
    done
    sleep 0.5
    xdotool mousemove --window "$wid" 390 22 click 1 # "Pošlji"
    sleep "$delay"
    shown=no; [ -e tmp.html ] && shown=yes
    t0=$(now_ms)
    kill -TERM "$client"
    while kill -0 "$client" 2>/dev/null; do sleep 0.01; done
    t1=$(now_ms)
    saved=no; grep -q '^\[FRMMAIN\]' qevtester.boot && saved=yes # written only by a save
    echo "close after ${delay} s: ended in $((t1 - t0)) ms, settings saved: $saved, answer already shown: $shown"
done
