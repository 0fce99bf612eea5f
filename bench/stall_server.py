#!/usr/bin/env python3
"""A SOAP stub on 127.0.0.1 for bench/load.sh: answers each POST after 1 ms, except that it stalls
for STALL seconds once every PERIOD seconds (from FIRST seconds after it starts): a request that
comes in during a stall is answered when the stall ends. Keeps connections alive. Prints its port,
then serves until killed.

  stall_server.py [PERIOD [STALL [FIRST]]]     (defaults 10 1 5)

With CAPTURE=FILE in its environment it writes the body of the first request to FILE.
"""
import os
import socket
import sys
import threading
import time

ANSWER = (
    b'<?xml version="1.0"?><SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/" '
    b'xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">'
    b'<SOAP-ENV:Body><NS1:PrepareResponseResponse xmlns:NS1="urn:UQEVPortalIntf-DUVORuvozu">'
    b'<return xsi:type="xsd:string">&lt;Response&gt;&lt;Status&gt;OK&lt;/Status&gt;&lt;/Response&gt;</return>'
    b"</NS1:PrepareResponseResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>"
)
HEAD = (
    b"HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=\"utf-8\"\r\nContent-Length: %d\r\n\r\n" % len(ANSWER)
)

period = float(sys.argv[1]) if len(sys.argv) > 1 else 10.0
stall = float(sys.argv[2]) if len(sys.argv) > 2 else 1.0
first = float(sys.argv[3]) if len(sys.argv) > 3 else 5.0
start = time.monotonic()


def wait_out_stall():
    t = time.monotonic() - start - first
    if t >= 0 and t % period < stall:
        time.sleep(stall - t % period)


captured = threading.Lock()


def capture(body):
    path = os.environ.get("CAPTURE")
    if path and captured.acquire(blocking=False):
        with open(path, "wb") as f:
            f.write(body)


def serve(conn):
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    data = b""
    with conn:
        while True:
            while b"\r\n\r\n" not in data:
                chunk = conn.recv(65536)
                if not chunk:
                    return
                data += chunk
            head, _, data = data.partition(b"\r\n\r\n")
            length = 0
            for line in head.split(b"\r\n"):
                if line.lower().startswith(b"content-length:"):
                    length = int(line.split(b":", 1)[1])
            while len(data) < length:
                chunk = conn.recv(65536)
                if not chunk:
                    return
                data += chunk
            body, data = data[:length], data[length:]
            capture(body)
            wait_out_stall()
            time.sleep(0.001)
            conn.sendall(HEAD + ANSWER)


def main():
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", 0))
    s.listen(1024)
    print(s.getsockname()[1], flush=True)
    while True:
        conn, _ = s.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


main()
