#!/usr/bin/python3
"""Starts a program and times it to the X server's MapNotify of its first
top-level window; a second later reads the program's resident memory, then
ends it. Prints "milliseconds-to-map rss-MiB", or nothing when no window of
the program is mapped within 30 s.

Usage: map_time.py WORKDIR PROGRAM [ARG...]   (DISPLAY names the X server)

The root window's SubstructureNotify events report every top-level window
that is mapped, at the moment the server maps it: no polling. The clock
starts right before the program is spawned, with the watch already in place.
"""
import os
import select
import subprocess
import sys
import time

from Xlib import X, display


def rss_mib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return f"{int(line.split()[1]) / 1024:.1f}"
    except OSError:
        pass
    return ""


def window_pid(d, window):
    """The _NET_WM_PID a client put on its window, None without one."""
    try:
        prop = window.get_full_property(d.intern_atom("_NET_WM_PID"), X.AnyPropertyType)
    except Exception:  # the window may be gone already
        return None
    return int(prop.value[0]) if prop and len(prop.value) else None


def main():
    workdir, argv = sys.argv[1], sys.argv[2:]
    d = display.Display()
    root = d.screen().root
    root.change_attributes(event_mask=X.SubstructureNotifyMask)
    d.sync()

    t0 = time.monotonic()
    proc = subprocess.Popen(argv, cwd=workdir, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    mapped_ms = None
    deadline = t0 + 30
    while mapped_ms is None and time.monotonic() < deadline and proc.poll() is None:
        if not d.pending_events():
            select.select([d], [], [], 0.2)
        while d.pending_events():
            event = d.next_event()
            if event.type != X.MapNotify:
                continue
            seen = time.monotonic()
            # Only the started program's windows count.
            if window_pid(d, event.window) == proc.pid:
                mapped_ms = round((seen - t0) * 1000)
                break
    if mapped_ms is not None:
        time.sleep(1)
        print(mapped_ms, rss_mib(proc.pid))
    else:
        print(f"{argv[0]}: no window (the process ended or took over 30 s)", file=sys.stderr)
    proc.kill()
    proc.wait()


if __name__ == "__main__":
    main()
