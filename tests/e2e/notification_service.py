#!/usr/bin/python3
# A desktop notification service of the test's own on the session bus: it
# records every call it gets, one JSON object a line, and on the test's
# word (its method Invoke) says that the user chose an action, as a real
# service does when a notification is clicked.
#
#   notification_service.py <record file> <ready file>
import json
import sys

from gi.repository import Gio, GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
XML = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
  <interface name="org.orvane.test.Control">
    <method name="Invoke"><arg type="u" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>
"""

record_path, ready_path = sys.argv[1], sys.argv[2]
next_id = [1]


def record(entry):
    with open(record_path, "a") as out:
        out.write(json.dumps(entry) + "\n")


def emit(connection, signal, parameters):
    connection.emit_signal(None, PATH, NAME, signal, parameters)


def on_call(connection, sender, path, interface, method, parameters, invocation):
    if method == "Notify":
        app_name, replaces, icon, summary, body, actions, hints, timeout = parameters.unpack()
        nid = next_id[0]
        next_id[0] += 1
        record({"method": "Notify", "id": nid, "app_name": app_name, "app_icon": icon,
                "summary": summary, "body": body, "actions": actions,
                "hints": {k: v for k, v in hints.items() if isinstance(v, (str, int, bool))}})
        invocation.return_value(GLib.Variant("(u)", (nid,)))
    elif method == "CloseNotification":
        (nid,) = parameters.unpack()
        record({"method": "CloseNotification", "id": nid})
        invocation.return_value(None)
        emit(connection, "NotificationClosed", GLib.Variant("(uu)", (nid, 3)))
    elif method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (["actions", "body"],)))
    elif method == "GetServerInformation":
        invocation.return_value(GLib.Variant("(ssss)", ("test", "orvane", "1", "1.2")))
    elif method == "Invoke":
        nid, action = parameters.unpack()
        invocation.return_value(None)
        # As a real service does: the action, then the notification goes.
        emit(connection, "ActionInvoked", GLib.Variant("(us)", (nid, action)))
        emit(connection, "NotificationClosed", GLib.Variant("(uu)", (nid, 2)))


def on_bus(connection, name):
    info = Gio.DBusNodeInfo.new_for_xml(XML)
    for interface in info.interfaces:
        connection.register_object(PATH, interface, on_call, None, None)


def on_name(connection, name):
    open(ready_path, "w").close()


def on_lost(connection, name):
    sys.exit("lost the name " + NAME)


Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, on_bus, on_name, on_lost)
GLib.MainLoop().run()
