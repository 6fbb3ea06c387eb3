#!/usr/bin/env python3
"""A stand-in for the desktop's session manager on the test's session bus.

Usage: sesja.py LOG [--gnome] [--power] [--powerdevil] [--screensaver]

--gnome owns org.gnome.SessionManager (Inhibit, Uninhibit, RegisterClient)
and org.gnome.ScreenSaver (GetActive), which is what the GTK portal
backend looks for before it forwards the portal's Inhibit there; --power
owns org.freedesktop.PowerManagement's Inhibit interface; --powerdevil
stands in for KDE's PowerDevil: org.kde.Solid.PowerManagement's
PolicyAgent (AddInhibition, ReleaseInhibition), where KDE's portal backend
takes its requests, and org.freedesktop.PowerManagement's Inhibit, both
suspend only; --screensaver records what is asked of the screen locker
(org.freedesktop.ScreenSaver Inhibit, UnInhibit). Like the real programs, it
drops the inhibitors of a client that leaves the bus, and a new run numbers
its cookies from 1 again.

Every change goes to LOG as one line: "inhibit SERVICE COOKIE FLAGS
SENDER REASON", "uninhibit SERVICE COOKIE SENDER", "dropped SERVICE
COOKIE" (the client vanished), "unknown SERVICE COOKIE" (a cookie it does
not hold). "ready" is written once every name is owned. FLAGS are the
GNOME session manager's: 4 suspend, 8 idle (the screen kept from blanking
and locking); the screen locker's inhibit is 8, PowerDevil's types 1
(suspend) are 4, its 4 (screen settings) are 8.
"""
import sys

from gi.repository import Gio, GLib

GNOME_XML = """
<node>
  <interface name="org.gnome.SessionManager">
    <method name="Inhibit">
      <arg type="s" name="app_id" direction="in"/>
      <arg type="u" name="toplevel_xid" direction="in"/>
      <arg type="s" name="reason" direction="in"/>
      <arg type="u" name="flags" direction="in"/>
      <arg type="u" name="cookie" direction="out"/>
    </method>
    <method name="Uninhibit">
      <arg type="u" name="cookie" direction="in"/>
    </method>
    <method name="IsInhibited">
      <arg type="u" name="flags" direction="in"/>
      <arg type="b" name="inhibited" direction="out"/>
    </method>
    <method name="RegisterClient">
      <arg type="s" name="app_id" direction="in"/>
      <arg type="s" name="client_startup_id" direction="in"/>
      <arg type="o" name="client_id" direction="out"/>
    </method>
  </interface>
</node>
"""

SCREENSAVER_XML = """
<node>
  <interface name="org.gnome.ScreenSaver">
    <method name="GetActive">
      <arg type="b" name="active" direction="out"/>
    </method>
    <signal name="ActiveChanged">
      <arg type="b" name="new_value"/>
    </signal>
  </interface>
</node>
"""

CLIENT_XML = """
<node>
  <interface name="org.gnome.SessionManager.ClientPrivate">
    <method name="EndSessionResponse">
      <arg type="b" name="is_ok" direction="in"/>
      <arg type="s" name="reason" direction="in"/>
    </method>
  </interface>
</node>
"""

POWER_XML = """
<node>
  <interface name="org.freedesktop.PowerManagement.Inhibit">
    <method name="Inhibit">
      <arg type="s" name="application" direction="in"/>
      <arg type="s" name="reason" direction="in"/>
      <arg type="u" name="cookie" direction="out"/>
    </method>
    <method name="UnInhibit">
      <arg type="u" name="cookie" direction="in"/>
    </method>
    <method name="HasInhibit">
      <arg type="b" name="has_inhibit" direction="out"/>
    </method>
  </interface>
</node>
"""

POLICY_AGENT_XML = """
<node>
  <interface name="org.kde.Solid.PowerManagement.PolicyAgent">
    <method name="AddInhibition">
      <arg type="u" name="types" direction="in"/>
      <arg type="s" name="appName" direction="in"/>
      <arg type="s" name="reason" direction="in"/>
      <arg type="u" name="cookie" direction="out"/>
    </method>
    <method name="ReleaseInhibition">
      <arg type="u" name="cookie" direction="in"/>
    </method>
  </interface>
</node>
"""

LOCKER_XML = """
<node>
  <interface name="org.freedesktop.ScreenSaver">
    <method name="Inhibit">
      <arg type="s" name="application_name" direction="in"/>
      <arg type="s" name="reason_for_inhibit" direction="in"/>
      <arg type="u" name="cookie" direction="out"/>
    </method>
    <method name="UnInhibit">
      <arg type="u" name="cookie" direction="in"/>
    </method>
    <method name="SimulateUserActivity"/>
    <method name="GetActive">
      <arg type="b" name="active" direction="out"/>
    </method>
  </interface>
</node>
"""

# PowerDevil's inhibition types, as the session manager's flags.
POLICY_FLAGS = {1: 4, 4: 8}


class Sesja:
    def __init__(self, log_path, bus):
        self.log = open(log_path, "a", buffering=1, encoding="utf-8")
        self.bus = bus
        self.next_cookie = 1
        self.held = {}  # cookie -> (service, sender)
        bus.signal_subscribe("org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                             "/org/freedesktop/DBus", None, Gio.DBusSignalFlags.NONE, self.owner_changed)

    def write(self, *words):
        self.log.write(" ".join(str(w) for w in words) + "\n")

    def take(self, service, sender, flags, reason):
        cookie = self.next_cookie
        self.next_cookie += 1
        self.held[cookie] = (service, sender)
        self.write("inhibit", service, cookie, flags, sender, reason.replace("\n", " "))
        return cookie

    def release(self, service, cookie, sender, invocation):
        held = self.held.get(cookie)
        if held is None or held[0] != service:
            self.write("unknown", service, cookie)
            invocation.return_dbus_error("org.gnome.SessionManager.GeneralError", "Unable to uninhibit: Invalid cookie")
            return
        del self.held[cookie]
        self.write("uninhibit", service, cookie, sender)
        invocation.return_value(None)

    def owner_changed(self, _conn, _sender, _path, _iface, _signal, params):
        name, _old, new = params.unpack()
        if new or not name.startswith(":"):
            return
        for cookie, (service, sender) in list(self.held.items()):
            if sender == name:
                del self.held[cookie]
                self.write("dropped", service, cookie)

    def gnome_call(self, _conn, sender, _path, iface, method, params, invocation):
        if iface == "org.gnome.SessionManager":
            if method == "Inhibit":
                app_id, xid, reason, flags = params.unpack()
                invocation.return_value(GLib.Variant("(u)", (self.take("gnome", sender, flags, reason),)))
            elif method == "Uninhibit":
                self.release("gnome", params.unpack()[0], sender, invocation)
            elif method == "IsInhibited":
                (flags,) = params.unpack()
                invocation.return_value(GLib.Variant("(b)", (bool(self.held),)))
            elif method == "RegisterClient":
                invocation.return_value(GLib.Variant("(o)", ("/org/gnome/SessionManager/Client1",)))
        elif iface == "org.gnome.ScreenSaver":
            invocation.return_value(GLib.Variant("(b)", (False,)))
        else:
            invocation.return_value(None)

    def power_call(self, _conn, sender, _path, _iface, method, params, invocation):
        if method == "Inhibit":
            application, reason = params.unpack()
            invocation.return_value(GLib.Variant("(u)", (self.take("power", sender, 4, reason),)))
        elif method == "UnInhibit":
            self.release("power", params.unpack()[0], sender, invocation)
        elif method == "HasInhibit":
            invocation.return_value(GLib.Variant("(b)", (bool(self.held),)))

    def policy_call(self, _conn, sender, _path, _iface, method, params, invocation):
        if method == "AddInhibition":
            types, _app, reason = params.unpack()
            flags = sum(f for t, f in POLICY_FLAGS.items() if types & t)
            invocation.return_value(GLib.Variant("(u)", (self.take("powerdevil", sender, flags, reason),)))
        elif method == "ReleaseInhibition":
            self.release("powerdevil", params.unpack()[0], sender, invocation)

    def locker_call(self, _conn, sender, _path, _iface, method, params, invocation):
        if method == "Inhibit":
            _app, reason = params.unpack()
            invocation.return_value(GLib.Variant("(u)", (self.take("screensaver", sender, 8, reason),)))
        elif method == "UnInhibit":
            self.release("screensaver", params.unpack()[0], sender, invocation)
        elif method == "GetActive":
            invocation.return_value(GLib.Variant("(b)", (False,)))
        else:
            invocation.return_value(None)


def register(bus, path, xml, handler):
    for iface in Gio.DBusNodeInfo.new_for_xml(xml).interfaces:
        bus.register_object(path, iface, handler, None, None)


def own(bus, name):
    reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                          GLib.Variant("(su)", (name, 4)), GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, -1, None)
    if reply.unpack()[0] != 1:
        sys.exit(f"sesja.py: {name} is owned already")


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    sesja = Sesja(sys.argv[1], bus)
    if "--gnome" in sys.argv[2:]:
        register(bus, "/org/gnome/SessionManager", GNOME_XML, sesja.gnome_call)
        register(bus, "/org/gnome/SessionManager/Client1", CLIENT_XML, sesja.gnome_call)
        register(bus, "/org/gnome/ScreenSaver", SCREENSAVER_XML, sesja.gnome_call)
        own(bus, "org.gnome.SessionManager")
        own(bus, "org.gnome.ScreenSaver")
    if "--power" in sys.argv[2:] or "--powerdevil" in sys.argv[2:]:
        register(bus, "/org/freedesktop/PowerManagement/Inhibit", POWER_XML, sesja.power_call)
    if "--powerdevil" in sys.argv[2:]:
        register(bus, "/org/kde/Solid/PowerManagement/PolicyAgent", POLICY_AGENT_XML, sesja.policy_call)
        own(bus, "org.kde.Solid.PowerManagement")
    if "--power" in sys.argv[2:] or "--powerdevil" in sys.argv[2:]:
        own(bus, "org.freedesktop.PowerManagement")
    if "--screensaver" in sys.argv[2:]:
        register(bus, "/org/freedesktop/ScreenSaver", LOCKER_XML, sesja.locker_call)
        register(bus, "/ScreenSaver", LOCKER_XML, sesja.locker_call)
        own(bus, "org.freedesktop.ScreenSaver")
    sesja.write("ready")
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
