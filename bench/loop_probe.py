#!/usr/bin/python3
"""How long a program's main loop goes without answering, seen from the bus.

Usage: loop_probe.py BUS_NAME OBJECT_PATH SECONDS (the session bus from the
environment). Every 10 ms it asks the StatusNotifierItem at BUS_NAME
OBJECT_PATH for its Status property, which the program answers on its main
loop, and waits for the answer; a probe that arrives as the loop starts a
200 ms piece of work waits those 200 ms. Prints one JSON line: the longest
wait in ms, the median wait, and how many probes were answered. A separate
process, so that the caller's own work never delays a probe.
"""

import json
import statistics
import sys
import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

PERIOD = 0.010


def main():
    name, path, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    args = GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "Status"))
    waits = []
    end = time.monotonic() + seconds
    next_at = time.monotonic()
    while time.monotonic() < end:
        start = time.monotonic()
        bus.call_sync(name, path, "org.freedesktop.DBus.Properties", "Get", args, GLib.VariantType("(v)"),
                      Gio.DBusCallFlags.NONE, 10000, None)
        waits.append((time.monotonic() - start) * 1000)
        next_at = max(next_at + PERIOD, time.monotonic())  # after a long wait, no burst to catch up
        time.sleep(max(0.0, next_at - time.monotonic()))
    print(json.dumps({"longest_ms": max(waits), "median_ms": statistics.median(waits), "answered": len(waits)}))


if __name__ == "__main__":
    main()
