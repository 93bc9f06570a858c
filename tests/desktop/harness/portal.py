"""The desktop portal's settings, played by a python-dbusmock template whose
colour scheme the tests set and change."""

import json
import os

from .processes import wait_until

PORTAL_TEMPLATE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "portal",
                               "portal_settings.py")
PORTAL_NAME = "org.freedesktop.portal.Desktop"
PORTAL_PATH = "/org/freedesktop/portal/desktop"
MOCK_IFACE = "org.freedesktop.DBus.Mock"


def start_portal(d, color_scheme):
    """Starts the portal stand-in on the desktop's bus and waits for its name."""
    d.spawn("portal", ["/usr/bin/python3", "-m", "dbusmock", "--session", "-t", PORTAL_TEMPLATE,
                       "-p", json.dumps({"color-scheme": color_scheme})])
    if not wait_until(lambda: d.name_has_owner(PORTAL_NAME), 10):
        raise RuntimeError("the portal stand-in did not take " + PORTAL_NAME)


def portal_call(d, method, args=None, reply=None):
    return d.call(PORTAL_NAME, PORTAL_PATH, MOCK_IFACE, method, args, reply)


def portal_reads(d):
    """How many times the stand-in's Read was called."""
    calls = portal_call(d, "GetCalls", None, "(a(tsav))")[0]
    return sum(1 for _, method, _ in calls if method == "Read")
