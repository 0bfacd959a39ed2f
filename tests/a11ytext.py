#!/usr/bin/env python3
"""What the accessibility bus shows of the programs on it, for whole-program tests.

  a11ytext.py ADDRESS     every object of every application on the AT-SPI bus at ADDRESS, one a
                          line: "APPLICATION<TAB>ROLE<TAB>NAME", depth first (a label's name is
                          its text)

Needs python3-dbus. An object gone while it is read is left out.
"""
import sys

import dbus

ACCESSIBLE = "org.a11y.atspi.Accessible"


def walk(bus, app, dest, path, out, depth=0):
    if depth > 40:
        return
    try:
        obj = bus.get_object(dest, path, introspect=False)
        name = dbus.Interface(obj, "org.freedesktop.DBus.Properties").Get(ACCESSIBLE, "Name")
        accessible = dbus.Interface(obj, ACCESSIBLE)
        role = accessible.GetRoleName()
        children = accessible.GetChildren()
    except dbus.DBusException:
        return
    if depth == 0:
        app = str(name)
    else:
        text = str(name).replace("\t", " ").replace("\r", "\\r").replace("\n", "\\n")
        out.append(f"{app}\t{role}\t{text}")
    for child_dest, child_path in children:
        walk(bus, app, str(child_dest), str(child_path), out, depth + 1)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    bus = dbus.bus.BusConnection(argv[1])
    root = bus.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root", introspect=False)
    out = []
    for dest, path in dbus.Interface(root, ACCESSIBLE).GetChildren():
        walk(bus, "", str(dest), str(path), out)
    print("\n".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
