"""The desktop's notification service, played by python-dbusmock's
notification_daemon template, and the notifications it was sent; or a
service that cannot start, for a desktop without one."""

import os

from gi.repository import GLib  # noqa: E402

from .processes import wait_until

NOTIFICATIONS_NAME = "org.freedesktop.Notifications"
NOTIFICATIONS_PATH = "/org/freedesktop/Notifications"
MOCK_IFACE = "org.freedesktop.DBus.Mock"


def start_notification_service(d):
    """Starts the stand-in on the desktop's bus and waits for its name."""
    d.spawn("notifications", ["/usr/bin/python3", "-m", "dbusmock", "--session", "-t", "notification_daemon"])
    if not wait_until(lambda: d.name_has_owner(NOTIFICATIONS_NAME), 10):
        raise RuntimeError("the notification stand-in did not take " + NOTIFICATIONS_NAME)


def notifications(d):
    """[(app_name, summary, body)] of every Notify the stand-in was called with, oldest first."""
    calls = d.call(NOTIFICATIONS_NAME, NOTIFICATIONS_PATH, MOCK_IFACE, "GetCalls", None, "(a(tsav))")[0]
    return [(args[0], args[3], args[4]) for _, method, args in calls if method == "Notify"]


def break_notification_service(d):
    """Makes the bus's only notification service one that fails to start: the desktop has none, even where
    the machine's own service files name one (Plasma's)."""
    with open(os.path.join(d.services, NOTIFICATIONS_NAME + ".service"), "w") as f:
        f.write("[D-BUS Service]\nName=%s\nExec=/bin/false\n" % NOTIFICATIONS_NAME)
    d.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReloadConfig")
