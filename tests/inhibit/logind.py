#!/usr/bin/env python3
"""A stand-in for logind on a system bus of the test's own, for the power
managers that ask it whether the machine can sleep and hold off its own
handling of the power keys.

Usage: logind.py LOG  (the bus is $DBUS_SYSTEM_BUS_ADDRESS)

Owns org.freedesktop.login1. Its Manager answers "yes" to CanSuspend,
CanHibernate, CanHybridSleep, CanSuspendThenHibernate, CanPowerOff and
CanReboot; Inhibit hands out one end of a pipe, as logind does; Suspend,
Hibernate, HybridSleep, PowerOff and Reboot only write a line to LOG: the
machine is never put to sleep. LOG gets "ready", then "inhibit WHAT WHO
MODE" and "suspend" (or the other action's name in lower case).
"""
import os
import sys

from gi.repository import Gio, GLib

MANAGER_XML = """
<node>
  <interface name="org.freedesktop.login1.Manager">
    <method name="CanSuspend"><arg type="s" direction="out"/></method>
    <method name="CanHibernate"><arg type="s" direction="out"/></method>
    <method name="CanHybridSleep"><arg type="s" direction="out"/></method>
    <method name="CanSuspendThenHibernate"><arg type="s" direction="out"/></method>
    <method name="CanPowerOff"><arg type="s" direction="out"/></method>
    <method name="CanReboot"><arg type="s" direction="out"/></method>
    <method name="Suspend"><arg type="b" direction="in"/></method>
    <method name="Hibernate"><arg type="b" direction="in"/></method>
    <method name="HybridSleep"><arg type="b" direction="in"/></method>
    <method name="PowerOff"><arg type="b" direction="in"/></method>
    <method name="Reboot"><arg type="b" direction="in"/></method>
    <method name="Inhibit">
      <arg type="s" name="what" direction="in"/>
      <arg type="s" name="who" direction="in"/>
      <arg type="s" name="why" direction="in"/>
      <arg type="s" name="mode" direction="in"/>
      <arg type="h" name="fd" direction="out"/>
    </method>
    <signal name="PrepareForSleep"><arg type="b"/></signal>
  </interface>
</node>
"""


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    log = open(sys.argv[1], "a", buffering=1, encoding="utf-8")
    bus = Gio.bus_get_sync(Gio.BusType.SYSTEM, None)
    kept = []  # the pipes' other ends, held while the stand-in runs

    def call(_conn, _sender, _path, _iface, method, params, invocation):
        if method.startswith("Can"):
            invocation.return_value(GLib.Variant("(s)", ("yes",)))
        elif method == "Inhibit":
            what, who, _why, mode = params.unpack()
            log.write(f"inhibit {what} {who.replace(' ', '_')} {mode}\n")
            read_end, write_end = os.pipe()
            kept.append(read_end)
            fds = Gio.UnixFDList.new()
            fds.append(write_end)
            os.close(write_end)
            invocation.return_value_with_unix_fd_list(GLib.Variant("(h)", (0,)), fds)
        else:
            log.write(method.lower() + "\n")
            invocation.return_value(None)

    for iface in Gio.DBusNodeInfo.new_for_xml(MANAGER_XML).interfaces:
        bus.register_object("/org/freedesktop/login1", iface, call, None, None)
    reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                          GLib.Variant("(su)", ("org.freedesktop.login1", 4)), GLib.VariantType("(u)"),
                          Gio.DBusCallFlags.NONE, -1, None)
    if reply.unpack()[0] != 1:
        sys.exit("logind.py: org.freedesktop.login1 is owned already")
    log.write("ready\n")
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
