"""Panels that offer only an old-style (XEmbed) tray and no StatusNotifier
host: tint2 and trayer under openbox, i3 with i3bar, Budgie; MATE's notification
area where it would draw no item's picture; and a bare openbox with no panel at
all. Meridot shows a tray icon of its own in the first two, and nothing in the
last, where it waits for a panel.

The tray manager is read as the owner of the _NET_SYSTEM_TRAY_S0 selection
(through libX11, as the X tools offer no way to read a selection's owner);
Meridot's tray icon is its window that carries _XEMBED_INFO."""

import ctypes
import ctypes.util
import os
import shutil
import time

from .hosts import HostDesktop, MateDesktop, start_gnome_services
from .processes import end_process, wait_until

I3_CONFIG = """# i3 config file (v4)
font pango:DejaVu Sans Mono 9
bar {
    position top
    status_command i3status
    tray_output screen
}
"""

_xlib = None


def xlib():
    global _xlib
    if _xlib is None:
        _xlib = ctypes.CDLL(ctypes.util.find_library("X11"))
        _xlib.XOpenDisplay.restype = ctypes.c_void_p
        _xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        _xlib.XInternAtom.restype = ctypes.c_ulong
        _xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        _xlib.XGetSelectionOwner.restype = ctypes.c_ulong
        _xlib.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        _xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return _xlib


def tray_manager(display):
    """The window that owns the screen's _NET_SYSTEM_TRAY_S0 selection on `display`, or 0."""
    x = xlib()
    connection = x.XOpenDisplay(display.encode())
    if not connection:
        return 0
    try:
        return x.XGetSelectionOwner(connection, x.XInternAtom(connection, b"_NET_SYSTEM_TRAY_S0", 0))
    finally:
        x.XCloseDisplay(connection)


class XEmbedDesktop(HostDesktop):
    """A desktop whose only tray is an XEmbed one; `name` is the tray's program."""

    tray_process = None

    def wait_for_tray(self, timeout=20):
        if not wait_until(lambda: tray_manager(self.display), timeout, 0.2):
            raise RuntimeError("no tray manager took the selection for " + type(self).__name__)

    def tray_icons(self, pid):
        """The process's windows that embed themselves in the tray, mapped or not."""
        return [w for w in self.run(["xdotool", "search", "--pid", str(pid)], check=False).stdout.split()
                if "_XEMBED_INFO(" in self.run(["xprop", "-id", w, "_XEMBED_INFO"], check=False).stdout]

    def embedded_icon(self, pid):
        """(window, (x, y, width, height)) of the process's tray icon once the tray shows it, else None."""
        for window in self.tray_icons(pid):
            info = self.run(["xwininfo", "-id", window], check=False).stdout
            if "IsViewable" not in info:
                continue
            x, y, w, h = self.window_geometry(window)
            if w >= 8 and h >= 8:
                return window, (x, y, w, h)
        return None

    def restart_host(self):
        """Ends the tray's processes by their pids and starts them again as they were started."""
        self.restart_host_processes()
        self.wait_for_tray(40)

    def start_item_host(self):
        """Something that makes a StatusNotifier host show the item in this desktop; returns its process."""
        return self.start_ayatana_host()

    def stop_item_host(self, proc):
        """Undoes start_item_host: the item is shown no more."""
        end_process(proc, 5)
        self.procs = [(n, p) for n, p in self.procs if p is not proc]

    def start_ayatana_host(self):
        """The Ayatana StatusNotifier host service, as a desktop with one runs it; returns its process."""
        from .session import HOST_SERVICE
        from .bus import WATCHER
        proc = self.spawn("indicator-host", [HOST_SERVICE])
        if not wait_until(lambda: self.name_has_owner(WATCHER), 10):
            raise RuntimeError("the indicator host did not take the watcher")
        return proc


class Tint2Desktop(XEmbedDesktop):
    """openbox with tint2's default panel: at the bottom, 30 px, its tray drawing icons at 24 px."""

    name = "tint2"
    host_processes = ("tint2",)

    def start_host(self):
        self.spawn("openbox", ["openbox"])
        time.sleep(0.5)
        self.spawn("tint2", ["tint2"])
        self.wait_for_tray()
        if not self.window_of_class("tint2"):
            raise RuntimeError("tint2 did not map its panel")
        time.sleep(0.5)

    def panel_rect(self):
        return self.window_geometry(self.window_of_class("tint2"))


class I3Desktop(XEmbedDesktop):
    """i3 with i3bar at the top and its tray on Xvfb's one output; i3 sets no work area."""

    name = "i3bar"
    host_processes = ("i3",)

    def start_host(self):
        config = os.path.join(self.tmp, "i3.config")
        with open(config, "w") as f:
            f.write(I3_CONFIG)
        self.spawn("i3", ["i3", "-c", config])
        self.wait_for_tray(30)
        if not self.window_of_class("i3bar"):
            raise RuntimeError("i3bar did not map its bar")
        time.sleep(0.5)

    def panel_rect(self):
        return self.window_geometry(self.window_of_class("i3bar"))


class TrayerDesktop(XEmbedDesktop):
    """openbox with trayer at the top right, 300 px wide; trayer reserves no strip of the screen."""

    name = "trayer"
    host_processes = ("trayer",)

    def start_host(self):
        self.spawn("openbox", ["openbox"])
        time.sleep(0.5)
        self.spawn("trayer", ["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "300",
                              "--heighttype", "pixel", "--height", "30", "--transparent", "false",
                              "--expand", "false"])
        self.wait_for_tray()
        if not self.window_of_class("trayer"):
            raise RuntimeError("trayer did not map its panel")
        time.sleep(0.5)

    def panel_rect(self):
        return self.window_geometry(self.window_of_class("trayer"))


class BudgieDesktop(XEmbedDesktop):
    """Budgie 10.7: budgie-wm, then budgie-panel with its default bottom panel, whose tray is XEmbed only.
    Like GNOME it wants a system bus with logind."""

    name = "budgie"
    host_processes = ("budgie-panel",)

    def start_host(self):
        self.env.update({"XDG_CURRENT_DESKTOP": "Budgie:GNOME", "LIBGL_ALWAYS_SOFTWARE": "1", "XDG_SESSION_TYPE": "x11"})
        start_gnome_services(self)
        wm = self.spawn("budgie-wm", ["budgie-wm", "--replace"])
        time.sleep(4)  # as a session starts it: the panel a few seconds after the window manager
        if wm.poll() is not None:
            raise RuntimeError("budgie-wm ended at its start")
        self.spawn("budgie-panel", ["budgie-panel", "--replace"])
        self.wait_for_tray(40)
        if not self.window_of_class("budgie-panel"):
            raise RuntimeError("budgie-panel did not map its panel")
        time.sleep(1)

    def panel_rect(self):
        for window in self.run(["xdotool", "search", "--onlyvisible", "--class", "budgie-panel"],
                               check=False).stdout.split():
            x, y, w, h = self.window_geometry(window)
            if w >= self.width * 0.5 and 20 <= h <= 80:
                return x, y, w, h
        raise RuntimeError("no panel of budgie-panel's on the screen")


class MateTrayDesktop(MateDesktop, XEmbedDesktop):
    """MATE's panel without MATE's settings daemon: its notification area owns the watcher and registers as
    the host, but draws the items without their pictures (GTK's button images are off): only XEmbed icons
    show there. Starting the daemon is what makes it show the item."""

    name = "mate-tray"
    settings_daemon = False

    def start_item_host(self):
        return self.start_settings_daemon()

    def stop_item_host(self, proc):
        # GTK keeps the daemon's last settings when the daemon goes: the user turns "buttons have icons" off.
        self.run(["gsettings", "set", "org.mate.interface", "buttons-have-icons", "false"])


class BareDesktop(XEmbedDesktop):
    """openbox alone: no panel, no tray, no StatusNotifier host."""

    name = "openbox"

    def start_host(self):
        self.spawn("openbox", ["openbox"])
        if not wait_until(self.window_manager_running, 15):
            raise RuntimeError("openbox did not take the screen")

    def start_tint2(self):
        self.spawn("tint2", ["tint2"])
        self.wait_for_tray()


def have(*programs):
    """The programs of `programs` that are not installed."""
    return [p for p in programs if not shutil.which(p)]
