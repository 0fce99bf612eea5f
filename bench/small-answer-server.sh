# Sourced by whole-process benchmarks: starts bench/loopback_server.py on 127.0.0.1 answering every
# call with a small answer envelope (a 1 KB request's echo). Needs $here and $work; sets $server (its
# process id, for the caller's trap) and $url. With $stamps set, the server appends to that file the
# time (ns since the epoch) each request came in.
python3 - "$work" <<'PY'
import sys
answer = '<Response><EchoResponse><Status>accepted</Status><Size>1024</Size></EchoResponse></Response>'
from xml.sax.saxutils import escape
open(sys.argv[1] + '/small.envelope', 'w').write(
    '<?xml version="1.0"?><SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/" '
    'xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">'
    '<SOAP-ENV:Body><NS1:PrepareResponseResponse xmlns:NS1="urn:UQEVPortalIntf-DUVORuvozu">'
    '<return xsi:type="xsd:string">' + escape(answer) + '</return></NS1:PrepareResponseResponse>'
    '</SOAP-ENV:Body></SOAP-ENV:Envelope>')
PY
if [ -n "${stamps:-}" ]; then
    python3 "$here/loopback_server.py" stamp "$work/small.envelope" "$stamps" >"$work/port" 2>/dev/null &
else
    python3 "$here/loopback_server.py" serve "$work/small.envelope" >"$work/port" 2>/dev/null &
fi
server=$!
until [ -s "$work/port" ]; do sleep 0.02; done
url="http://127.0.0.1:$(cat "$work/port")/soap/DUvoRuvozu"
