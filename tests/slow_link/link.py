#!/usr/bin/env python3
"""A slow, lossy link between two network namespaces, and TCP forwarders.

  link.py relay NAME_A NAME_B [--delay-ms 150] [--loss 0.02] [--seed N]
      Creates two TUN devices in the current network namespace and passes
      every IP packet that one of them sends out to the other one, after
      DELAY in each direction, dropping each packet with probability LOSS.
      Packets keep their order. The caller moves one device to the other
      namespace and gives both an address. SIGUSR1 turns the link into a
      black hole: every packet is dropped, those already on their way too,
      and no device or connection learns of it (a Wi-Fi drop); SIGUSR2 lets
      packets pass again. Each switch prints a line "black hole on|off" with
      the wall-clock time. On SIGTERM or SIGINT it writes its counts as one
      line to standard output and ends.

  link.py forward LISTEN_HOST:PORT=TARGET_HOST:PORT [...]
      Accepts TCP connections on each LISTEN address and pipes every one of
      them, both ways, to a new connection to its TARGET; a half close is
      passed on, so is a reset or a failed connection (the accepted one is
      closed at once). Every accepted connection is written to standard
      output as one line: "connection TIME PORT AGENT", with the wall-clock
      time of the accept, the listening port and the User-Agent of an HTTP
      request that arrives within a second ("-" for none), so that a test
      can tell a player's stream connections from other requests.

Both print "ready" on standard output once they work.
"""
import argparse
import asyncio
import collections
import fcntl
import os
import random
import select
import signal
import socket
import struct
import sys
import time

TUNSETIFF = 0x400454CA
IFF_TUN = 0x0001
IFF_NO_PI = 0x1000


def open_tun(name):
    fd = os.open("/dev/net/tun", os.O_RDWR | os.O_NONBLOCK)
    fcntl.ioctl(fd, TUNSETIFF, struct.pack("16sH", name.encode(), IFF_TUN | IFF_NO_PI))
    return fd


class Direction:
    """Packets read from one device, on their way to the other one."""

    def __init__(self, label, source, target):
        self.label = label
        self.source = source
        self.target = target
        # Every packet waits the same time, so arrival order is due order:
        # a queue is the whole schedule.
        self.queue = collections.deque()
        self.passed = 0
        self.dropped = 0
        self.refused = 0
        self.holed = 0
        self.bytes = 0


def relay(args):
    rng = random.Random(args.seed)
    delay = args.delay_ms / 1000.0
    fd_a = open_tun(args.name_a)
    fd_b = open_tun(args.name_b)
    ways = [Direction(f"{args.name_a}->{args.name_b}", fd_a, fd_b),
            Direction(f"{args.name_b}->{args.name_a}", fd_b, fd_a)]
    by_fd = {w.source: w for w in ways}

    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(1))
    signal.signal(signal.SIGINT, lambda *_: stop.append(1))
    hole = []

    def switch_hole(on):
        if on == bool(hole):
            return
        if on:
            hole.append(1)
        else:
            hole.clear()
        print(f"black hole {'on' if on else 'off'} {time.time():.3f}", flush=True)

    signal.signal(signal.SIGUSR1, lambda *_: switch_hole(True))
    signal.signal(signal.SIGUSR2, lambda *_: switch_hole(False))
    print(f"ready delay={args.delay_ms}ms loss={args.loss} seed={args.seed}", flush=True)

    while not stop:
        now = time.monotonic()
        due = [w.queue[0][0] for w in ways if w.queue]
        timeout = max(0.0, min(due) - now) if due else 1.0
        try:
            readable, _, _ = select.select(list(by_fd), [], [], timeout)
        except InterruptedError:
            continue
        now = time.monotonic()
        for fd in readable:
            way = by_fd[fd]
            while True:
                try:
                    packet = os.read(fd, 65536)
                except BlockingIOError:
                    break
                if hole:
                    way.holed += 1
                elif rng.random() < args.loss:
                    way.dropped += 1
                else:
                    way.queue.append((now + delay, packet))
        now = time.monotonic()
        for way in ways:
            while way.queue and way.queue[0][0] <= now:
                _, packet = way.queue.popleft()
                if hole:
                    way.holed += 1
                    continue
                try:
                    os.write(way.target, packet)
                    way.passed += 1
                    way.bytes += len(packet)
                except OSError:
                    # The far device is down for a moment: the packet is lost
                    # as on a real wire, and counted apart from the drops.
                    way.refused += 1

    parts = []
    for w in ways:
        total = w.passed + w.dropped + w.refused + w.holed
        share = 100.0 * w.dropped / total if total else 0.0
        parts.append(f"{w.label}: {w.passed} passed ({w.bytes} bytes), {w.dropped} dropped ({share:.2f} %)"
                     + (f", {w.holed} in the black hole" if w.holed else "")
                     + (f", {w.refused} not taken by the device" if w.refused else ""))
    print("relay counts: " + "; ".join(parts), flush=True)


def parse_pair(text):
    listen, target = text.split("=", 1)
    lh, lp = listen.rsplit(":", 1)
    th, tp = target.rsplit(":", 1)
    return (lh, int(lp)), (th, int(tp))


async def pipe(reader, writer, both):
    """Copies one direction; a failure on either side ends both at once."""
    try:
        while True:
            data = await reader.read(65536)
            if not data:
                break
            writer.write(data)
            await writer.drain()
        if writer.can_write_eof():
            writer.write_eof()
    except (ConnectionError, OSError):
        for w in both:
            w.transport.abort()


def user_agent(head):
    """The User-Agent of an HTTP request's head, printable and short."""
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"user-agent":
            text = value.strip().decode("ascii", "replace")
            return "".join(c if c.isprintable() else "?" for c in text)[:100] or "-"
    return "-"


async def serve(pairs):
    async def handler(target, port, client_reader, client_writer):
        accepted = time.time()
        # The request comes first, so the connection is told before its
        # target is reached: a black hole does not hide the attempt.
        try:
            head = await asyncio.wait_for(client_reader.read(65536), 1.0)
        except asyncio.TimeoutError:
            head = b""
        except OSError:
            client_writer.transport.abort()
            return
        print(f"connection {accepted:.3f} {port} {user_agent(head)}", flush=True)
        try:
            up_reader, up_writer = await asyncio.open_connection(*target)
        except OSError:
            client_writer.transport.abort()
            return
        up_writer.write(head)
        for w in (client_writer, up_writer):
            w.get_extra_info("socket").setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        both = (client_writer, up_writer)
        await asyncio.gather(pipe(client_reader, up_writer, both), pipe(up_reader, client_writer, both))
        client_writer.close()
        up_writer.close()

    servers = []
    for listen, target in pairs:
        servers.append(await asyncio.start_server(
            lambda r, w, t=target, p=listen[1]: handler(t, p, r, w), listen[0], listen[1], reuse_address=True))
    print("ready", flush=True)
    loop = asyncio.get_running_loop()
    done = loop.create_future()
    for s in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(s, lambda: done.done() or done.set_result(None))
    await done
    for s in servers:
        s.close()


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    r = sub.add_parser("relay")
    r.add_argument("name_a")
    r.add_argument("name_b")
    r.add_argument("--delay-ms", type=float, default=150.0)
    r.add_argument("--loss", type=float, default=0.02)
    r.add_argument("--seed", type=int, default=None)
    f = sub.add_parser("forward")
    f.add_argument("pairs", nargs="+", type=parse_pair)
    args = parser.parse_args()
    if args.command == "relay":
        if args.seed is None:
            args.seed = int.from_bytes(os.urandom(4), "little")
        relay(args)
    else:
        asyncio.run(serve(args.pairs))


if __name__ == "__main__":
    sys.exit(main())
