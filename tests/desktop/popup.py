"""Finding Meridot's popup on the X screen, probing the pointer grab, and the
portal stand-in, shared by the popup and theme tests."""

import json
import os
import subprocess
import time

from gi.repository import GLib

from desktop import MENU_IFACE, wait_until

PORTAL_TEMPLATE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "portal", "portal_settings.py")
PORTAL_NAME = "org.freedesktop.portal.Desktop"
PORTAL_PATH = "/org/freedesktop/portal/desktop"
MOCK_IFACE = "org.freedesktop.DBus.Mock"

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


def popup_window(d, pid):
    """The X id of the mapped override-redirect window of process `pid`, or None."""
    tree = d.run(["xwininfo", "-root", "-children"]).stdout
    for line in tree.splitlines():
        line = line.strip()
        if not line.startswith("0x"):
            continue
        wid = line.split()[0]
        info = d.run(["xwininfo", "-id", wid], check=False).stdout
        if "IsViewable" not in info or "Override Redirect State: yes" not in info:
            continue
        if ("= %d" % pid) in d.run(["xprop", "-id", wid, "_NET_WM_PID"], check=False).stdout:
            return wid
    return None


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


def open_page(d, item, pid, label, pointer=(960, 500), geometry=None):
    """Moves the pointer, activates a menu entry and waits for the popup (and,
    when given, for its geometry); returns the window id."""
    d.run(["xdotool", "mousemove", str(pointer[0]), str(pointer[1])])
    d.click_menu(item, label)
    window = wait_until(lambda: popup_window(d, pid), 10)
    if window and geometry:
        wait_until(lambda: d.window_geometry(window) == geometry, 5)
    if window:
        time.sleep(0.3)  # the idle width check and the first paint
    return window


def grab_status(d):
    return d.run(["/usr/bin/python3", "-c", GRAB_PROBE]).stdout.strip()


def menu_about_to_show(d, item):
    """What a panel sends just before it shows the item's menu."""
    name, _ = item
    menu_path = d.item_property(item, "Menu")
    d.call(name, menu_path, MENU_IFACE, "AboutToShowGroup", GLib.Variant("(ai)", ([0],)), "(aiai)")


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


def colours_in(path, box):
    """The set of "#RRGGBB" colours inside box (x, y, width, height) of a PNG."""
    x, y, w, h = box
    out = subprocess.run(["convert", path, "+repage", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-alpha", "off",
                          "-depth", "8", "-format", "%c", "histogram:info:-"],
                         check=True, capture_output=True, text=True).stdout
    return {word[:7].upper() for line in out.splitlines() for word in line.split() if word.startswith("#")}


def pixel(path, x, y):
    """The "#RRGGBB" colour of one pixel of a PNG."""
    (colour,) = colours_in(path, (x, y, 1, 1))
    return colour
