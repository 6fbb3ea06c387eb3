#!/usr/bin/env python3
"""A probe responder that lets the first HEAD request run out of time and
answers every later request at once: the player's start-up probe then takes
over a second, one failed try and one good one.

Usage: slow_probe.py PORT   (on 127.0.0.1)
"""
import http.server
import sys
import threading


class Handler(http.server.BaseHTTPRequestHandler):
    first_head = threading.Lock()

    def do_HEAD(self):
        # The first HEAD is held past the probe's one-second limit per try.
        if Handler.first_head.acquire(blocking=False):
            threading.Event().wait(3)
            return
        self.send_response(200)
        self.end_headers()

    def do_GET(self):  # the test's own readiness check
        self.send_response(200)
        self.send_header("Content-Length", "0")
        self.end_headers()


http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), Handler).serve_forever()
