#!/usr/bin/env python3
"""Redirects on loopback for the https tests: every request is answered
with "302 Found" and a Location from a fixed table, or 404.

Usage: redirector.py MODE CERT KEY
  chain      http://127.0.0.1:18081/stream -> https://127.0.0.1:18443/2 -> /3
             -> /4 -> https://127.0.0.1:8443/stream (four redirects, the last
             one to the station behind tls-station)
  downgrade  https://127.0.0.1:8443/stream -> http://127.0.0.1:8014/stream
             (an https listener sent to plain http; in place of tls-station)
CERT and KEY serve the https ports. Prints "ready" once every port listens.
"""
import http.server
import socketserver
import ssl
import sys
import threading

TABLES = {
    "chain": {
        ("http", 18081): {"/stream": "https://127.0.0.1:18443/2"},
        ("https", 18443): {
            "/2": "https://127.0.0.1:18443/3",
            "/3": "https://127.0.0.1:18443/4",
            "/4": "https://127.0.0.1:8443/stream",
        },
    },
    "downgrade": {
        ("https", 8443): {"/stream": "http://127.0.0.1:8014/stream"},
    },
}


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def handler_for(table):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.0"

        def answer(self, body):
            target = table.get(self.path)
            self.send_response(302 if target else 404)
            if target:
                self.send_header("Location", target)
            self.send_header("Content-Length", "0")
            self.end_headers()

        def do_GET(self):
            self.answer(True)

        def do_HEAD(self):
            self.answer(False)

        def log_message(self, fmt, *args):
            sys.stderr.write("%s %s\n" % (self.server.server_address[1], fmt % args))

    return Handler


def main():
    mode, cert, key = sys.argv[1:4]
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    servers = []
    for (scheme, port), table in TABLES[mode].items():
        server = Server(("127.0.0.1", port), handler_for(table))
        if scheme == "https":
            server.socket = context.wrap_socket(server.socket, server_side=True)
        servers.append(server)
    for server in servers:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print("ready", flush=True)
    threading.Event().wait()


if __name__ == "__main__":
    main()
