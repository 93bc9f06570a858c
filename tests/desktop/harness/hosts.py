"""The other StatusNotifier hosts of real desktops, started headless.

Each class is a `Desktop` (Xvfb, private session bus, temporary home) whose
panel is another desktop's: the Xfce panel's own status tray, LXQt's panel
under openbox, KDE Plasma (kwin, kded5, plasmashell), GNOME Shell with the
AppIndicator extension, MATE's panel with its notification area and Cinnamon
(whose xapp-sn-watcher hands items on to its panel). They are what users of those desktops have; the
label must be readable in each.
"""

import os
import subprocess
import time

from .bus import WATCHER
from .processes import end_process, wait_until
from .session import PANEL_EDGES, PANEL_XML, Desktop

SYSTEM_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path={socket}</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def start_gnome_services(d):
    """What GNOME Shell needs before it starts, on X11 and on Wayland: a system bus of the desktop's own with
    a logind stand-in, and the AppIndicator extension switched on (with no welcome tour)."""
    socket = os.path.join(d.tmp, "system_bus_socket")
    config = os.path.join(d.tmp, "system-bus.conf")
    with open(config, "w") as f:
        f.write(SYSTEM_BUS_CONFIG.format(socket=socket))
    d.spawn("system-bus", ["dbus-daemon", "--nofork", "--config-file=" + config])
    if not wait_until(lambda: os.path.exists(socket), 10):
        raise RuntimeError("the system bus did not come up")
    d.env["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=" + socket
    d.spawn("logind", ["/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "logind"])
    time.sleep(1)
    for key, value in (("enabled-extensions", "['ubuntu-appindicators@ubuntu.com']"),
                       ("disable-user-extensions", "false"),
                       ("welcome-dialog-last-shown-version", "'99'")):
        d.run(["gsettings", "set", "org.gnome.shell", key, value])


class HostDesktop(Desktop):
    """A desktop whose panel is another host's; `name` is what Meridot should detect."""

    name = None
    # What a click on the item must be to open its menu there.
    menu_button = 1
    # Whether the item's menu opens over the panel itself (its top inside the panel's strip).
    menu_over_panel = False
    # The host's own processes: what a user restarts, or what crashes, when "the panel" does.
    host_processes = ()

    def __init__(self, **kwargs):
        kwargs.setdefault("width", 1280)
        kwargs.setdefault("height", 800)
        super().__init__(**kwargs)

    def start_window_manager(self):
        """Each host brings its own window manager (or is one)."""

    def panel_rect(self):
        """(x, y, width, height) of the panel on the screen."""
        raise NotImplementedError

    def panel_screenshot(self, name):
        return self.screenshot(name, crop=self.panel_rect())

    def find_item(self, pid):
        """As Desktop.find_item, also for GNOME's extension, which lists items as "name@/path"."""
        for entry in self.registered_items():
            name, sep, path = entry.partition("@/") if "@/" in entry else entry.partition("/")
            path = "/" + path if sep else "/StatusNotifierItem"
            try:
                if self.pid_of(name) == pid:
                    return name, path
            except Exception:
                continue
        return None

    def restart_host(self):
        """Ends the host's processes by their pids and starts them again as they were started."""
        self.restart_host_processes()
        self.wait_for_watcher(60)
        self.host_settled()

    def restart_host_processes(self):
        for name, proc in list(self.procs):
            if name not in self.host_processes or proc.poll() is not None:
                continue
            end_process(proc, 10)
            self.procs.remove((name, proc))
            self.spawn(name, proc.args)

    def host_settled(self):
        """Waits until a host just started shows its items."""
        time.sleep(3)

    def wait_for_watcher(self, timeout=30):
        if not wait_until(lambda: self.name_has_owner(WATCHER), timeout):
            raise RuntimeError("no StatusNotifierWatcher appeared for " + type(self).__name__)

    # ---- input, as a user gives it (xdotool on the X server) -------------------

    def move_pointer(self, x, y):
        self.run(["xdotool", "mousemove", str(x), str(y)])

    def click(self, x, y, button=1):
        """A click of the X button number `button` (1 left, 3 right) at the screen point (x, y)."""
        self.run(["xdotool", "mousemove", str(x), str(y), "click", str(button)])

    def key(self, name):
        self.run(["xdotool", "key", name])

    def window_of_class(self, klass, timeout=30):
        def find():
            out = self.run(["xdotool", "search", "--onlyvisible", "--class", klass], check=False).stdout.split()
            return out[0] if out else None
        return wait_until(find, timeout, 0.2)


class XfceTrayDesktop(HostDesktop):
    """xfce4-panel with its own status tray plugin (which hosts StatusNotifier items itself)."""

    name = "xfce4-panel"
    host_processes = ("xfce4-panel",)
    start_window_manager = Desktop.start_window_manager  # xfwm4, as in an Xfce session

    def start_host(self):
        panel_dir = os.path.join(self.env["XDG_CONFIG_HOME"], "xfce4", "xfconf", "xfce-perchannel-xml")
        os.makedirs(panel_dir, exist_ok=True)
        snap, mode = PANEL_EDGES[self.panel_edge]
        with open(os.path.join(panel_dir, "xfce4-panel.xml"), "w") as f:
            f.write(PANEL_XML.format(size=self.panel_size, snap=snap, mode=mode)
                    .replace('value="indicator"', 'value="systray"'))
        self.spawn("xfce4-panel", ["xfce4-panel", "--disable-wm-check"])
        if not wait_until(lambda: self.panel_window(), 20):
            raise RuntimeError("xfce4-panel did not map its window")
        self.wait_for_watcher()

    def panel_rect(self):
        return self.window_geometry(self.panel_window())


class LxqtDesktop(HostDesktop):
    """lxqt-panel under openbox; its tray draws items as icons, the menu opens on a right click."""

    name = "lxqt-panel"
    menu_button = 3
    host_processes = ("lxqt-panel",)

    def start_host(self):
        env = {"XDG_CURRENT_DESKTOP": "LXQt", "QT_QPA_PLATFORM": "xcb", "XDG_CONFIG_DIRS": "/etc/xdg:/usr/share"}
        self.env.update(env)
        self.spawn("openbox", ["openbox"])
        time.sleep(0.5)
        self.spawn("lxqt-panel", ["lxqt-panel"])
        self.wait_for_watcher()
        if not self.window_of_class("lxqt-panel"):
            raise RuntimeError("lxqt-panel did not map its window")

    def panel_rect(self):
        return self.window_geometry(self.window_of_class("lxqt-panel"))


class KdeDesktop(HostDesktop):
    """KDE Plasma 5: kwin_x11, kded5 (which owns the watcher) and plasmashell with its default bottom panel."""

    name = "kde"
    host_processes = ("plasmashell",)  # the tray; kded5 keeps the watcher

    def start_host(self):
        self.env.update({"XDG_CURRENT_DESKTOP": "KDE", "KDE_FULL_SESSION": "true", "KDE_SESSION_VERSION": "5",
                         "LIBGL_ALWAYS_SOFTWARE": "1", "QT_QPA_PLATFORM": "xcb", "KWIN_COMPOSE": "N",
                         "QT_XCB_GL_INTEGRATION": "none"})
        self.spawn("kwin_x11", ["kwin_x11"])
        self.spawn("kded5", ["kded5"])
        self.wait_for_watcher(40)
        time.sleep(3)
        self.spawn("plasmashell", ["plasmashell"])
        self.host_settled()

    def host_settled(self):
        if not wait_until(self.panel_window_id, 90, 0.5):
            raise RuntimeError("plasmashell did not map its panel")
        time.sleep(3)  # the tray applet loads after the panel maps

    def panel_window_id(self):
        out = self.run(["xdotool", "search", "--onlyvisible", "--class", "plasmashell"], check=False).stdout.split()
        for window in out:
            x, y, w, h = self.window_geometry(window)
            if w >= self.width * 0.5 and 20 <= h <= 80:
                return window
        return None

    def panel_rect(self):
        return self.window_geometry(self.panel_window_id())


class GnomeDesktop(HostDesktop):
    """GNOME Shell 43 on the X server with the AppIndicator extension; it needs a system bus with logind."""

    name = "gnome-shell"
    host_processes = ("gnome-shell",)

    def start_host(self):
        self.env.update({"XDG_CURRENT_DESKTOP": "GNOME", "XDG_SESSION_DESKTOP": "gnome", "XDG_SESSION_TYPE": "x11"})
        start_gnome_services(self)
        self.spawn("gnome-shell", ["gnome-shell", "--x11", "--replace"])
        self.wait_for_watcher(60)
        self.host_settled()

    def host_settled(self):
        time.sleep(4)  # the top bar and the overview animation settle
        self.run(["xdotool", "key", "Escape"])  # the shell starts in the overview; a session shows the desktop
        time.sleep(1)

    def panel_rect(self):
        # The top bar is drawn by the shell's stage: its strip of the screen.
        return (0, 0, self.width, self.top_bar_height())

    def top_bar_height(self):
        return 32


class MateDesktop(HostDesktop):
    """MATE's panel in its default layout, under marco, with MATE's settings daemon as a session runs it: the
    notification area applet (D-Bus activated by the panel) owns the watcher and hosts the items. The daemon
    turns GTK's button images on (MATE's "buttons have icons"), without which the applet draws no item's
    picture; `settings_daemon` False leaves it out."""

    name = "mate-notification-area"
    menu_button = 3  # a left click asks the item to activate itself
    host_processes = ("mate-panel",)
    settings_daemon = True

    def start_host(self):
        self.env.update({"XDG_CURRENT_DESKTOP": "MATE"})
        if self.settings_daemon:
            self.start_settings_daemon()
        self.spawn("marco", ["marco", "--no-composite", "--replace"])
        if not wait_until(self.window_manager_running, 15):
            raise RuntimeError("marco did not take the screen")
        self.spawn("mate-panel", ["mate-panel"])
        self.wait_for_watcher(40)
        if not wait_until(self.top_panel, 20, 0.3):
            raise RuntimeError("mate-panel did not map its top panel")
        time.sleep(2)

    def start_settings_daemon(self):
        proc = self.spawn("mate-settings-daemon", ["mate-settings-daemon"])
        # It says it is there by taking its name on the bus.
        if not wait_until(lambda: self.name_has_owner("org.mate.SettingsDaemon"), 15):
            raise RuntimeError("mate-settings-daemon did not start")
        return proc

    def top_panel(self):
        for window in self.run(["xdotool", "search", "--onlyvisible", "--class", "mate-panel"],
                               check=False).stdout.split():
            x, y, w, h = self.window_geometry(window)
            if y == 0 and w >= self.width * 0.5 and h <= 60:
                return window
        return None

    def panel_rect(self):
        return self.window_geometry(self.top_panel())

    def restart_host(self):
        """The panel killed and started again; its notification area applet, which the panel started over
        the bus, goes with it (ended by its pid where it outlives the panel) and comes back with it."""
        try:
            applet = self.pid_of(WATCHER)
        except Exception:
            applet = None
        for name, proc in list(self.procs):
            if name == "mate-panel" and proc.poll() is None:
                end_process(proc, 10)
                self.procs.remove((name, proc))
        if applet and wait_until(lambda: not os.path.exists("/proc/%d" % applet), 5) is None:
            os.kill(applet, 15)
            wait_until(lambda: not os.path.exists("/proc/%d" % applet), 5)
        self.spawn("mate-panel", ["mate-panel"])
        self.wait_for_watcher(60)
        wait_until(self.top_panel, 20, 0.3)
        self.host_settled()


# A top panel holding only MATE's Indicator Applet Complete, at its right end, loaded with dconf before the
# panel starts.
MATE_INDICATOR_LAYOUT = """[general]
toplevel-id-list=['top']
object-id-list=['indicators']

[toplevels/top]
orientation='top'
expand=true
size=24

[objects/indicators]
object-type='applet'
applet-iid='IndicatorAppletCompleteFactory::IndicatorAppletComplete'
toplevel-id='top'
position=0
panel-right-stick=true
locked=true
"""


class MateIndicatorDesktop(MateDesktop):
    """MATE's panel with the Indicator Applet Complete in place of the notification area, the Ayatana
    service started before the panel (so that it, not a notification area, owns the watcher)."""

    name = "ayatana"
    menu_button = 1
    host_processes = ("indicator-host",)

    def start_host(self):
        from .session import HOST_SERVICE
        self.env.update({"XDG_CURRENT_DESKTOP": "MATE"})
        self.start_settings_daemon()
        subprocess.run(["dconf", "load", "/org/mate/panel/"], input=MATE_INDICATOR_LAYOUT, text=True,
                       env=self.env, check=True)
        self.spawn("indicator-host", [HOST_SERVICE])
        self.wait_for_watcher(15)
        self.spawn("marco", ["marco", "--no-composite", "--replace"])
        if not wait_until(self.window_manager_running, 15):
            raise RuntimeError("marco did not take the screen")
        self.spawn("mate-panel", ["mate-panel"])
        if not wait_until(self.top_panel, 20, 0.3):
            raise RuntimeError("mate-panel did not map its top panel")
        time.sleep(2)

    restart_host = HostDesktop.restart_host


class CinnamonDesktop(HostDesktop):
    """Cinnamon 5.6, its own window manager and compositor, with a system bus of the desktop's own and a
    logind stand-in; its xapp status applet starts xapp-sn-watcher over the bus, which owns the watcher."""

    name = "xapp-sn-watcher"
    host_processes = ("cinnamon",)
    panel_height = 40  # the default bottom panel

    def start_host(self):
        self.env.update({"XDG_CURRENT_DESKTOP": "X-Cinnamon", "LIBGL_ALWAYS_SOFTWARE": "1",
                         "XDG_SESSION_TYPE": "x11"})
        start_gnome_services(self)
        self.spawn("cinnamon", ["cinnamon", "--replace"])
        self.wait_for_watcher(60)
        self.host_settled()

    def host_settled(self):
        if not wait_until(lambda: self.work_area()[3] < self.height, 30, 0.5):
            raise RuntimeError("Cinnamon's panel reserved no strip of the screen")
        time.sleep(3)  # the applets load after the panel

    def panel_rect(self):
        # The panel is drawn on Cinnamon's stage: the strip below the work area.
        x, y, w, h = self.work_area()
        return (0, y + h, self.width, self.height - (y + h))
