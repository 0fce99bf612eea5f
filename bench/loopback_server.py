#!/usr/bin/env python3
"""A SOAP server on 127.0.0.1 for bench/send.sh. Prints its port, then serves until killed.

  serve ENVELOPE   answers every POST with the bytes of ENVELOPE (text/xml)
  stamp ENVELOPE FILE
                   the same, and appends to FILE the time (ns since the epoch) each request came in
  trickle          sends the head of an answer, then one byte every 5 s, never the end
  full-backlog     a listening socket whose accept queue is full: connections never complete
"""
import select
import socket
import sys
import threading
import time


def listen(backlog):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", 0))
    s.listen(backlog)
    return s


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(65536)
        if not chunk:
            return
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n"):
        if line.lower().startswith(b"content-length:"):
            length = int(line.split(b":", 1)[1])
    while len(body) < length:
        chunk = conn.recv(65536)
        if not chunk:
            return
        body += chunk


stamp_lock = threading.Lock()


def serve(conn, envelope, stamps=None):
    with conn:
        read_request(conn)
        if stamps:
            arrived = time.time_ns()
            with stamp_lock, open(stamps, "a") as f:
                f.write("%d\n" % arrived)
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: %d\r\n"
                     b"Connection: close\r\n\r\n" % len(envelope))
        conn.sendall(envelope)


def trickle(conn):
    with conn:
        read_request(conn)
        try:
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 100000\r\n\r\n<")
            while True:
                time.sleep(5)
                conn.sendall(b" ")
        except OSError:
            pass


def main():
    mode = sys.argv[1]
    if mode == "full-backlog":
        s = listen(0)
        port = s.getsockname()[1]
        fillers = []
        for _ in range(16):
            c = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            c.setblocking(False)
            fillers.append(c)
            c.connect_ex(("127.0.0.1", port))
            _, writable, _ = select.select([], [c], [], 0.2)
            if not writable:
                break  # this one hangs: the queue is full
        print(port, flush=True)
        while True:
            time.sleep(3600)
    s = listen(64)
    print(s.getsockname()[1], flush=True)
    envelope = open(sys.argv[2], "rb").read() if mode in ("serve", "stamp") else b""
    stamps = sys.argv[3] if mode == "stamp" else None
    while True:
        conn, _ = s.accept()
        if mode == "trickle":
            target = lambda c=conn: trickle(c)
        else:
            target = lambda c=conn: serve(c, envelope, stamps)
        threading.Thread(target=target, daemon=True).start()


if __name__ == "__main__":
    main()
