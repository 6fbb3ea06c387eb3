"""Prints the title in a new listener's first ICY metadata block of URL, as
the block's UTF-8 text: an independent reader, not the player's nor the
station script's. Prints "<no title in ...>" when the block holds none.

With --follow SECONDS it stays a listener for that long and prints the
title of every block that differs from the one before, as it arrives: a
change is seen within one block (icy-metaint bytes), however busy the
machine is.

Usage: icy_title.py [--follow SECONDS] URL
"""
import re
import sys
import time
import urllib.request


def title(block):
    m = re.fullmatch(rb"StreamTitle='(.*)';(.*)", block, re.S)
    return m.group(1).decode("utf-8") if m else "<no title in %r>" % block


follow = None
if sys.argv[1] == "--follow":
    follow = time.monotonic() + float(sys.argv[2])
    del sys.argv[1:3]
req = urllib.request.Request(sys.argv[1], headers={"Icy-MetaData": "1"})
with urllib.request.urlopen(req, timeout=10) as r:
    metaint = int(r.headers["icy-metaint"])
    last = None
    while True:
        r.read(metaint)
        block = r.read(r.read(1)[0] * 16).rstrip(b"\0")
        # While following, an empty block repeats the title before it.
        if follow is None or (block and block != last):
            print(title(block), flush=True)
            last = block
        if follow is None or time.monotonic() >= follow:
            break
