"""Finding Meridot's popup on the screen, closing it, and probing the pointer
grab it holds.

The popup is one window of Meridot's process: on an X server an
override-redirect window with the popup-menu type, on XWayland a managed
utility window titled "Meridot". Either way it is the process's largest
mapped window of one of those types at least 300 pixels wide (the narrowest
page has 420); the item's leader window (10 pixels), the colour chooser (a
dialog) and a combo box's list (a combo window) are not it."""

import subprocess

from .processes import wait_until

POPUP_TYPES = ("_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_WINDOW_TYPE_UTILITY")
NARROWEST_PAGE = 300
EDGE_GAP = 4  # pixels the popup keeps from the monitor's edges

# Tries to take the pointer the way any client would; prints the grab status
# ("already-grabbed" while another client holds it, "success" otherwise).
GRAB_PROBE = r'''
import gi
gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk
Gtk.init([])
w = Gtk.Window(type=Gtk.WindowType.POPUP)
w.resize(1, 1)
w.move(0, 0)
w.show()
while Gtk.events_pending():
    Gtk.main_iteration()
seat = Gdk.Display.get_default().get_default_seat()
status = seat.grab(w.get_window(), Gdk.SeatCapabilities.ALL_POINTING, True, None, None, None, None)
print(status.value_nick)
seat.ungrab()
'''


def window_type(d, window):
    out = d.run(["xprop", "-id", str(window), "_NET_WM_WINDOW_TYPE"], check=False).stdout
    return out.split("=", 1)[1].strip() if "=" in out else ""


def popup_window(d, pid):
    """The X id of the popup of process `pid` while it is mapped, or None."""
    best = None
    ids = d.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid)], check=False).stdout.split()
    for window in ids:
        try:
            g = d.window_geometry(window)
        except (subprocess.CalledProcessError, KeyError):
            continue  # gone while it was read
        if g[2] < NARROWEST_PAGE or g[3] < 50 or not window_type(d, window).startswith(POPUP_TYPES):
            continue
        if best is None or g[2] * g[3] > best[1]:
            best = (window, g[2] * g[3])
    return best[0] if best else None


def wait_popup_closed(d, pid, timeout=5):
    return wait_until(lambda: popup_window(d, pid) is None, timeout)


def close_popup_and_check_alive(test):
    """A test's tear-down in a desktop shared by its class: a popup still open is closed by a click
    on the empty desktop, and Meridot must still run."""
    d = test.desktop
    if popup_window(d, test.proc.pid):
        d.run(["xdotool", "mousemove", "600", "900", "click", "1"])
        wait_popup_closed(d, test.proc.pid)
    test.assertIsNone(test.proc.poll(), "Meridot exited")


def popup_screenshot(d, pid, name):
    """A picture of the popup with a margin of 4 pixels (of the whole screen without a popup); its path."""
    window = popup_window(d, pid)
    if not window:
        return d.screenshot(name)
    x, y, w, h = d.window_geometry(window)
    return d.screenshot(name, crop=(max(x - 4, 0), max(y - 4, 0), w + 8, h + 8))


def grab_status(d):
    return d.run(["/usr/bin/python3", "-c", GRAB_PROBE]).stdout.strip()
