#!/usr/bin/env python3
"""A file manager's D-Bus face for tests, run inside its own session bus (dbus-run-session):
owns org.freedesktop.FileManager1, writes every ShowItems call it receives to the record file
(one line per call: the startup id, then the URIs, tab-separated) and answers as a file manager
does. Once it owns the name it writes the bus address to the ready file. Runs until killed.

    dbus-run-session -- python3 file_manager_service.py RECORD READY
"""

import os
import sys

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="URIs" direction="in"/>
      <arg type="s" name="StartupId" direction="in"/>
    </method>
    <method name="ShowFolders">
      <arg type="as" name="URIs" direction="in"/>
      <arg type="s" name="StartupId" direction="in"/>
    </method>
  </interface>
</node>
"""


def main():
    record, ready = sys.argv[1], sys.argv[2]
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]
    loop = GLib.MainLoop()

    def on_call(connection, sender, path, interface, method, parameters, invocation):
        uris, startup = parameters.unpack()
        with open(record, "a", encoding="utf-8") as out:
            out.write("\t".join([method, startup, *uris]) + "\n")
        invocation.return_value(None)

    def on_bus(connection, name):
        connection.register_object("/org/freedesktop/FileManager1", info, on_call, None, None)

    def on_name(connection, name):
        temporary = ready + ".part"
        with open(temporary, "w", encoding="utf-8") as out:
            out.write(os.environ["DBUS_SESSION_BUS_ADDRESS"])
        os.rename(temporary, ready)

    Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.FileManager1", Gio.BusNameOwnerFlags.NONE,
                     on_bus, on_name, lambda connection, name: loop.quit())
    loop.run()


if __name__ == "__main__":
    main()
