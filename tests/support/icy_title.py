"""Prints the title in a new listener's first ICY metadata block of URL, as
the block's UTF-8 text: an independent reader, not the player's nor the
station script's. Prints "<no title in ...>" when the block holds none.

Usage: icy_title.py URL
"""
import re
import sys
import urllib.request

req = urllib.request.Request(sys.argv[1], headers={"Icy-MetaData": "1"})
with urllib.request.urlopen(req, timeout=10) as r:
    metaint = int(r.headers["icy-metaint"])
    r.read(metaint)
    block = r.read(r.read(1)[0] * 16).rstrip(b"\0")
m = re.fullmatch(rb"StreamTitle='(.*)';(.*)", block, re.S)
print(m.group(1).decode("utf-8") if m else "<no title in %r>" % block)
