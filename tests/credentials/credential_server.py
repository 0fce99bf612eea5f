#!/usr/bin/env python3
"""A SOAP stand-in for the credential tests, built only on Python's standard library.

Answers every POST with a PrepareResponse envelope whose return text tells what the server saw:
the subject of the client certificate and the user of the Basic credentials. With --client-ca it
speaks TLS and requires a client certificate signed by that authority; with --user (the password
from the environment variable named by --password-env) it answers 401 to any other credentials.
A POST to /elsewhere is redirected (307) to --redirect-to. With --save-bodies DIR every request
body is kept in DIR as body-N.xml. Each request is written to standard
output as one line "PATH AUTHORIZATION" ("-" for none); the first line is "listening PORT".
"""
import argparse
import base64
import os
import socket
import ssl
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from xml.sax.saxutils import escape

ENVELOPE = (
    '<?xml version="1.0"?><SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/" '
    'xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">'
    '<SOAP-ENV:Body><NS1:PrepareResponseResponse xmlns:NS1="urn:UQEVPortalIntf-DUVORuvozu">'
    '<return xsi:type="xsd:string">{}</return></NS1:PrepareResponseResponse></SOAP-ENV:Body>'
    '</SOAP-ENV:Envelope>'
)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--client-ca")
    parser.add_argument("--user")
    parser.add_argument("--password-env")
    parser.add_argument("--redirect-to")
    parser.add_argument("--save-bodies")
    args = parser.parse_args()
    expected = None
    if args.user:
        password = os.environ.get(args.password_env or "", "")
        expected = "Basic " + base64.b64encode(f"{args.user}:{password}".encode()).decode()

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def setup(self):
            if isinstance(self.request, ssl.SSLSocket):
                try:
                    self.request.do_handshake()
                except (ssl.SSLError, OSError):
                    # The alert is sent; read what the client sent meanwhile, so that closing
                    # does not reset the connection before the client has read the alert.
                    self.request.settimeout(2)
                    try:
                        while socket.socket.recv(self.request, 65536):
                            pass
                    except OSError:
                        pass
                    raise
            super().setup()

        def log_message(self, *unused):
            pass

        def answer(self, status, body, headers=()):
            data = body.encode()
            self.send_response(status)
            for name, value in headers:
                self.send_header(name, value)
            self.send_header("Content-Type", "text/xml; charset=utf-8")
            self.send_header("Content-Length", str(len(data)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(data)

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length)
            if args.save_bodies:
                with open(os.path.join(args.save_bodies, "body-%d.xml" % len(os.listdir(args.save_bodies))), "wb") as out:
                    out.write(body)
            authorization = self.headers.get("Authorization")
            print(self.path, authorization or "-", flush=True)
            if self.path == "/elsewhere" and args.redirect_to:
                self.answer(307, "", [("Location", args.redirect_to)])
                return
            if expected is not None and authorization != expected:
                self.answer(401, "no", [("WWW-Authenticate", 'Basic realm="qev"')])
                return
            subject = "-"
            certificate = self.connection.getpeercert() if args.client_ca else None
            if certificate:
                subject = ",".join(f"{k}={v}" for rdn in certificate["subject"] for (k, v) in rdn)
            user = "-"
            if authorization and authorization.startswith("Basic "):
                user = base64.b64decode(authorization[6:]).decode().split(":", 1)[0]
            self.answer(200, ENVELOPE.format(escape(f"peer={subject};user={user}")))

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        if args.client_ca:
            context.load_verify_locations(args.client_ca)
            context.verify_mode = ssl.CERT_REQUIRED
        server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    print("listening", server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
