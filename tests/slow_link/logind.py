#!/usr/bin/env python3
"""A stand-in for logind's sleep announcements, on the bus at ADDRESS.

Owns org.freedesktop.login1 there (the player listens to that name only)
and, for each line read from standard input, "sleep" or "wake", emits
org.freedesktop.login1.Manager.PrepareForSleep(true or false) from
/org/freedesktop/login1, as logind does around a suspend. Prints "ready"
once it owns the name and "sent LINE" after each signal has left.

Usage: logind.py ADDRESS
"""
import sys

from gi.repository import Gio, GLib

bus = Gio.DBusConnection.new_for_address_sync(
    sys.argv[1],
    Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
    None,
    None,
)
DO_NOT_QUEUE = 4
reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                      GLib.Variant("(su)", ("org.freedesktop.login1", DO_NOT_QUEUE)), None,
                      Gio.DBusCallFlags.NONE, -1, None)
if reply.unpack()[0] != 1:  # DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER
    sys.exit("could not own org.freedesktop.login1")
print("ready", flush=True)
for line in sys.stdin:
    what = line.strip()
    if what not in ("sleep", "wake"):
        continue
    bus.emit_signal(None, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
                    GLib.Variant("(b)", (what == "sleep",)))
    bus.flush_sync(None)
    print("sent", what, flush=True)
