#!/usr/bin/python3
"""A stand-in desktop notification service on the session bus that
DBUS_SESSION_BUS_ADDRESS names: it records each notification exactly as it
receives it, one file per notification in RECORDS, and answers as a real
service does (or with an error: --refuse; or each answer 2 seconds late,
as a service that is busy or still starting: --slow).

   fake_notification_service.py RECORDS [--refuse] [--slow]

Each record: the application's name, the id it replaces, the icon and the
urgency on a line each, then the title and the body as received. It says
"ready" on standard output once it owns the service's name."""
import os
import sys

from gi.repository import Gio, GLib

INTERFACE = """
<node><interface name="org.freedesktop.Notifications">
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
    <arg type="u" direction="out"/>
  </method>
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
</interface></node>"""

records = sys.argv[1]
refuse = "--refuse" in sys.argv[2:]
slow = "--slow" in sys.argv[2:]
count = 0


def on_call(connection, sender, path, interface, method, parameters, invocation):
    global count
    if method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (["body", "body-markup"],)))
        return
    app, replaces, icon, title, body, actions, hints, timeout = parameters.unpack()
    count += 1
    urgency = hints.get("urgency", "none")
    with open(os.path.join(records, "%06d" % count), "w", encoding="utf-8",
              errors="surrogateescape") as record:
        record.write("%s\n%d\n%s\n%s\n%s\n%s\n" %
                     (app, replaces, icon, urgency, title, body))
    def answer(number=count):
        if refuse:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.Failed",
                                         "refused")
        else:
            invocation.return_value(GLib.Variant("(u)", (number,)))
        return False

    if slow:
        GLib.timeout_add(2000, answer)
    else:
        answer()


connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
connection.register_object("/org/freedesktop/Notifications",
                           node.interfaces[0], on_call, None, None)
owned = connection.call_sync(
    "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
    "RequestName", GLib.Variant("(su)", ("org.freedesktop.Notifications", 4)),
    GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, -1, None)
if owned.unpack()[0] != 1:
    sys.exit("the name is taken")
print("ready", flush=True)
GLib.MainLoop().run()
