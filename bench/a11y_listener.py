#!/usr/bin/python3
"""A stand-in for a screen reader on the accessibility bus, for bench/process_page.py --a11y.

Registers for the object events a screen reader listens to (so that the
program's accessibility bridge sends them: it sends only what somebody has
asked for), counts them for `seconds`, and prints the counts as JSON. Run
with the desktop's environment: argv: seconds.
"""

import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

EVENTS = ("object:children-changed", "object:state-changed", "object:property-change", "object:text-changed",
          "object:visible-data-changed", "object:active-descendant-changed", "object:selection-changed",
          "object:row-inserted", "object:row-deleted", "object:row-reordered", "object:model-changed",
          "focus:", "window:")


def main():
    seconds = float(sys.argv[1])
    counts = {}

    def on_event(event):
        counts[event.type] = counts.get(event.type, 0) + 1

    listener = Atspi.EventListener.new(on_event)
    for name in EVENTS:
        listener.register(name)
    GLib.timeout_add(int(seconds * 1000), lambda: Atspi.event_quit() or False)
    print("ready", flush=True, file=sys.stderr)
    Atspi.event_main()
    for name in EVENTS:
        listener.deregister(name)
    json.dump(counts, sys.stdout)


if __name__ == "__main__":
    main()
