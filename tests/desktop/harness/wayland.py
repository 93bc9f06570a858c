"""A headless Wayland session for Meridot's whole-program tests.

`WaylandDesktop` is GNOME Shell 43 run as a headless Wayland compositor on a
virtual monitor, with Xwayland for X11 clients and the AppIndicator extension
as the StatusNotifier host: the session Debian 12 gives a GNOME user by
default. Like `Desktop` it lives in a temporary home with a private session
bus (and here also a system bus with a logind stand-in, which the shell
needs); unlike it there is no Xvfb: DISPLAY names the shell's Xwayland and
WAYLAND_DISPLAY its Wayland socket, as a session exports them to its
programs, and GDK_BACKEND is left unset, so that Meridot chooses its backend
itself.

The session is read and driven the way a user and the shell's own tools do:
screenshots through org.gnome.Shell.Screenshot (the test owns the name of the
screenshot tool the shell lets call it), pointer and keys through mutter's
RemoteDesktop API, which injects them into the compositor as a real device
would: an X11 client gets them only when the compositor sends them to
Xwayland. The X11 side (windows, their attributes) is read with the X tools
on the Xwayland display.
"""

import glob
import os
import re
import shutil
import subprocess
import time

import gi

gi.require_version("Gio", "2.0")
gi.require_version("GLib", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

from . import hosts  # noqa: E402
from .bus import WATCHER  # noqa: E402
from .processes import wait_until  # noqa: E402
from .session import Desktop  # noqa: E402

SHELL_NAME = "org.gnome.Shell"
SHELL_PATH = "/org/gnome/Shell"
SCREENSHOT_NAME = "org.gnome.Shell.Screenshot"
SCREENSHOT_PATH = "/org/gnome/Shell/Screenshot"
# One of the names the shell lets take screenshots: the screenshot tool's.
SCREENSHOT_TOOL = "org.gnome.Screenshot"
REMOTE_DESKTOP = "org.gnome.Mutter.RemoteDesktop"
REMOTE_DESKTOP_PATH = "/org/gnome/Mutter/RemoteDesktop"
REMOTE_SESSION_IFACE = "org.gnome.Mutter.RemoteDesktop.Session"

BTN_LEFT = 0x110  # linux/input-event-codes.h
KEYSYMS = {"Escape": 0xFF1B, "Tab": 0xFF09, "Return": 0xFF0D, "Shift_L": 0xFFE1}


def have_gnome_wayland():
    """Why this machine cannot run the session, or None when it can."""
    for tool in ("gnome-shell", "Xwayland", "dbus-daemon", "xwininfo", "xprop"):
        if not shutil.which(tool):
            return tool + " is not installed"
    if not os.path.isdir("/usr/share/gnome-shell/extensions/ubuntu-appindicators@ubuntu.com"):
        return "the AppIndicator extension is not installed"
    return None


class WaylandDesktop(Desktop):
    """GNOME Shell as a headless Wayland compositor with Xwayland and the AppIndicator extension."""

    name = "gnome-shell"
    find_item = hosts.HostDesktop.find_item  # the extension lists items as "name@/path"

    def __init__(self, width=1280, height=800, env=None):
        super().__init__(width=width, height=height, panel=True, env=env, window_manager=False)
        self.remote_session = None
        self.pointer = None

    def start(self):
        self.make_home(prefix="meridot-wayland-", XDG_CURRENT_DESKTOP="GNOME", XDG_SESSION_DESKTOP="gnome",
                       XDG_SESSION_TYPE="wayland")
        self.start_session_bus()
        self.start_host()

    def start_host(self):
        hosts.start_gnome_services(self)
        # The pointer passes the top-left corner (see move_pointer), which would open the overview;
        # the shell's notices of a root session would cover the top of the screen.
        self.run(["gsettings", "set", "org.gnome.desktop.interface", "enable-hot-corners", "false"])
        self.run(["gsettings", "set", "org.gnome.desktop.notifications", "show-banners", "false"])
        self.wayland_display = "meridot-wayland-%d" % os.getpid()
        self.spawn("gnome-shell", ["gnome-shell", "--headless", "--wayland", "--wayland-display", self.wayland_display,
                                   "--virtual-monitor", "%dx%d" % (self.width, self.height)])
        if not wait_until(lambda: os.path.exists(os.path.join(self.runtime, self.wayland_display)), 30):
            raise RuntimeError("gnome-shell did not open its Wayland socket")
        self.env["WAYLAND_DISPLAY"] = self.wayland_display
        display = wait_until(self.xwayland_display, 30)
        if not display:
            raise RuntimeError("gnome-shell did not start Xwayland")
        self.env["DISPLAY"] = self.display = display
        # Xwayland admits the clients that have the cookie mutter wrote for it.
        cookie = wait_until(lambda: glob.glob(os.path.join(self.runtime, ".mutter-Xwaylandauth.*")), 10)
        if not cookie:
            raise RuntimeError("gnome-shell wrote no Xauthority for Xwayland")
        self.env["XAUTHORITY"] = cookie[0]
        if not wait_until(lambda: self.name_has_owner(WATCHER), 60):
            raise RuntimeError("the AppIndicator extension did not take " + WATCHER)
        if not wait_until(lambda: self.name_has_owner(SCREENSHOT_NAME), 30):
            raise RuntimeError("gnome-shell did not offer " + SCREENSHOT_NAME)
        self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                           GLib.Variant("(su)", (SCREENSHOT_TOOL, 4)), GLib.VariantType("(u)"),
                           Gio.DBusCallFlags.NONE, 5000, None)
        # The shell opens the overview once it has started; a session then
        # shows the desktop.
        wait_until(self.overview_active, 20, 0.2)
        self.set_overview(False)
        if not wait_until(lambda: self.overview_active() is False, 10, 0.2):
            raise RuntimeError("gnome-shell stayed in the overview")
        time.sleep(0.5)

    def overview_active(self):
        """Whether the shell shows its overview; None while it cannot tell."""
        try:
            return self.call(SHELL_NAME, SHELL_PATH, "org.freedesktop.DBus.Properties", "Get",
                             GLib.Variant("(ss)", (SHELL_NAME, "OverviewActive")), "(v)")[0]
        except GLib.Error:
            return None

    def set_overview(self, active):
        self.call(SHELL_NAME, SHELL_PATH, "org.freedesktop.DBus.Properties", "Set",
                  GLib.Variant("(ssv)", (SHELL_NAME, "OverviewActive", GLib.Variant("b", active))))

    def xwayland_display(self):
        """The ":N" of the shell's Xwayland, from what mutter logs when it starts it."""
        try:
            with open(os.path.join(self.tmp, "gnome-shell.log"), errors="replace") as f:
                match = re.search(r"Using public X11 display (:\d+)", f.read())
        except OSError:
            return None
        return match.group(1) if match else None

    # ---- input, as a device would give it ---------------------------------------

    def remote(self, method, args=None):
        if self.remote_session is None:
            (self.remote_session,) = self.call(REMOTE_DESKTOP, REMOTE_DESKTOP_PATH, REMOTE_DESKTOP, "CreateSession",
                                               None, "(o)")
            self.call(REMOTE_DESKTOP, self.remote_session, REMOTE_SESSION_IFACE, "Start")
            # The session's keyboard comes into being with its first key, and
            # that key is lost on the way: a Shift goes first.
            for state in (True, False):
                self.call(REMOTE_DESKTOP, self.remote_session, REMOTE_SESSION_IFACE, "NotifyKeyboardKeysym",
                          GLib.Variant("(ub)", (KEYSYMS["Shift_L"], state)))
            time.sleep(0.3)
        return self.call(REMOTE_DESKTOP, self.remote_session, REMOTE_SESSION_IFACE, method, args)

    def move_pointer(self, x, y):
        """Moves the pointer to the screen point (x, y): into the top-left corner first,
        since the session (without a screen cast) moves it only relatively."""
        if self.pointer is None:
            self.remote("NotifyPointerMotionRelative", GLib.Variant("(dd)", (-4 * self.width, -4 * self.height)))
            self.pointer = (0, 0)
        dx, dy = x - self.pointer[0], y - self.pointer[1]
        self.remote("NotifyPointerMotionRelative", GLib.Variant("(dd)", (float(dx), float(dy))))
        self.pointer = (x, y)

    def click(self, x, y, button=BTN_LEFT):
        self.move_pointer(x, y)
        time.sleep(0.1)  # the window under the pointer learns that it is there
        self.remote("NotifyPointerButton", GLib.Variant("(ib)", (button, True)))
        time.sleep(0.05)
        self.remote("NotifyPointerButton", GLib.Variant("(ib)", (button, False)))

    def key(self, name):
        keysym = KEYSYMS[name]
        self.remote("NotifyKeyboardKeysym", GLib.Variant("(ub)", (keysym, True)))
        self.remote("NotifyKeyboardKeysym", GLib.Variant("(ub)", (keysym, False)))

    # ---- what the shell shows ---------------------------------------------------

    def screenshot(self, name, window="root", crop=None):
        """Saves a PNG of the whole screen as the shell composes it; returns its path."""
        path = self.screenshot_path(name)
        ok, _ = self.call(SCREENSHOT_NAME, SCREENSHOT_PATH, SCREENSHOT_NAME, "Screenshot",
                          GLib.Variant("(bbs)", (False, False, path)), "(bs)", timeout=20000)
        if not ok:
            raise RuntimeError("the shell took no screenshot")
        if crop:
            subprocess.run(["mogrify", "-crop", "%dx%d+%d+%d" % (crop[2], crop[3], crop[0], crop[1]), "+repage", path],
                           check=True)
        return path

    def panel_rect(self):
        return (0, 0, self.width, 32)

    def panel_screenshot(self, name):
        return self.screenshot(name, crop=self.panel_rect())


if __name__ == "__main__":
    import sys
    why = have_gnome_wayland()
    if why:
        sys.exit(why)
    with WaylandDesktop() as d:
        print("DISPLAY", d.display, "WAYLAND_DISPLAY", d.wayland_display)
        p = d.start_meridot()
        time.sleep(float(sys.argv[1]) if len(sys.argv) > 1 else 3)
        print(d.screenshot("wayland-screen"))
        print(open(os.path.join(d.tmp, "Meridot.log")).read()[-2000:])
