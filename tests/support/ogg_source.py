#!/usr/bin/env python3
"""An Icecast source for an Ogg mount: plays Ogg files as one chained stream.

Usage: ogg_source.py URL PASSWORD_FILE SWITCH_FILE FILE...

Sends the first FILE over and over, in real time, each round a logical
stream of its own (a new serial number, the pages' CRCs written again), with
the headers and the comment it was made with. When SWITCH_FILE holds a
number N, the next round is FILE number N (counted from 0), and so on: the
title on air changes at a chain boundary, as it does on a station that
plays one Ogg file after another. Each round's start goes to standard output
as "<unix time> <file>". The source password is read from PASSWORD_FILE
(user "source"). Ends on SIGTERM, or when the server drops it.
"""
import base64
import os
import signal
import socket
import struct
import sys
import time
import urllib.parse


def crc_table():
    table = []
    for i in range(256):
        r = i << 24
        for _ in range(8):
            r = ((r << 1) ^ 0x04C11DB7) if r & 0x80000000 else (r << 1)
        table.append(r & 0xFFFFFFFF)
    return table


CRC = crc_table()


def ogg_crc(data):
    c = 0
    for b in data:
        c = ((c << 8) & 0xFFFFFFFF) ^ CRC[((c >> 24) ^ b) & 0xFF]
    return c


def pages(data):
    """The pages of an Ogg file: (bytes, granule position)."""
    p = 0
    while p + 27 <= len(data):
        if data[p:p + 4] != b"OggS":
            raise ValueError("not an Ogg page at %d" % p)
        n = data[p + 26]
        length = 27 + n + sum(data[p + 27:p + 27 + n])
        yield data[p:p + length], struct.unpack_from("<q", data, p + 6)[0]
        p += length


def with_serial(page, serial):
    page = bytearray(page)
    struct.pack_into("<I", page, 14, serial)
    struct.pack_into("<I", page, 22, 0)
    struct.pack_into("<I", page, 22, ogg_crc(page))
    return bytes(page)


def clock_rate(first_page):
    """Samples per second of the granule positions: Vorbis's rate, or 48 kHz for Opus."""
    body = first_page[27 + first_page[26]:]
    if body.startswith(b"\x01vorbis"):
        return struct.unpack_from("<I", body, 12)[0]
    if body.startswith(b"OpusHead"):
        return 48000
    raise ValueError("neither Vorbis nor Opus")


def connect(url, password):
    u = urllib.parse.urlsplit(url)
    s = socket.create_connection((u.hostname, u.port or 80), timeout=10)
    auth = base64.b64encode(b"source:" + password.encode()).decode()
    s.sendall(("SOURCE %s HTTP/1.0\r\nAuthorization: Basic %s\r\nContent-Type: application/ogg\r\n"
               "Ice-Public: 0\r\nIce-Name: Tesmora Ogg\r\n\r\n" % (u.path, auth)).encode())
    answer = b""
    while b"\r\n\r\n" not in answer:
        chunk = s.recv(1024)
        if not chunk:
            break
        answer += chunk
    if not answer.split(b"\r\n", 1)[0].split(b" ")[1:2] == [b"200"]:
        raise SystemExit("ogg_source: the server refused the source: %r" % answer[:200])
    return s


def chosen(switch_file, current):
    try:
        with open(switch_file) as f:
            return int(f.read().strip() or current)
    except (OSError, ValueError):
        return current


def main():
    if len(sys.argv) < 5:
        raise SystemExit(__doc__)
    url, password_file, switch_file = sys.argv[1:4]
    files = sys.argv[4:]
    with open(password_file) as f:
        password = f.read().strip()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    loaded = []
    for name in files:
        with open(name, "rb") as f:
            ps = list(pages(f.read()))
        loaded.append((name, ps, clock_rate(ps[0][0])))
    s = connect(url, password)
    start = time.monotonic()
    serial = 1000
    current = 0
    while True:
        current = chosen(switch_file, current) % len(loaded)
        name, ps, rate = loaded[current]
        serial += 1
        print("%.3f %s" % (time.time(), name), flush=True)
        last = 0
        for page, granule in ps:
            if granule > 0:
                # A page goes out when the sound it ends is due.
                last = granule / rate
                delay = start + last - time.monotonic()
                if delay > 0:
                    time.sleep(delay)
            s.sendall(with_serial(page, serial))
        start += last


if __name__ == "__main__":
    main()
