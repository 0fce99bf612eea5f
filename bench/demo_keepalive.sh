#!/usr/bin/env bash
# The demo service under kept-alive connections: wrk -c 64 -t 2 posting the same envelope for 10 s
# (DURATION to change), beside qevtester --send --repeat --parallel 8, which opens a connection per call.
# Goal: wrk at least 10,000 requests a second.
# Usage: bench/demo_keepalive.sh [build-folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
duration=${DURATION:-10}
command -v wrk >/dev/null || { echo "demo_keepalive.sh: wrk is missing (scripts/deps.sh installs it)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A request envelope as the client sends it.
cat >"$work/post.lua" <<'LUA'
wrk.method = "POST"
wrk.body = [[<?xml version="1.0" encoding="utf-8"?><SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/" xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:SOAP-ENC="http://schemas.xmlsoap.org/soap/encoding/"><SOAP-ENV:Body SOAP-ENV:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><NS1:PrepareResponse xmlns:NS1="urn:UQEVPortalIntf-DUVORuvozu"><ARequest xsi:type="xsd:string">&lt;Requests&gt;&lt;OrderStatus&gt;&lt;OrderId&gt;O-1&lt;/OrderId&gt;&lt;/OrderStatus&gt;&lt;/Requests&gt;</ARequest></NS1:PrepareResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>]]
wrk.headers["Content-Type"] = "text/xml"
wrk.headers["SOAPAction"] = '"urn:UQEVPortalIntf-DUVORuvozu#PrepareResponse"'
LUA
scripts/with-demo.sh bash -c '
    echo "wrk -c 64 -t 2 -d $1s (keep-alive)"
    wrk -c 64 -t 2 -d "$1s" -s "$2" "$QEV_DEMO_URL"
    echo "qevtester --send demo/requests/OrderStatus.xml --repeat 20000 --parallel 8 (a connection per call)"
    "$0/qevtester" --send demo/requests/OrderStatus.xml --to "$QEV_DEMO_URL" --repeat 20000 --parallel 8 | tail -4
' "$build" "$duration" "$work/post.lua"
