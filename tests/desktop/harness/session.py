"""A headless desktop for Meridot's whole-program tests: its set-up and
tear-down, and Meridot started in it.

One `Desktop` is an Xvfb server on a free display, a private session bus whose
first service directory is the test's own (so that stand-in services win), the
real window manager (xfwm4, as an Xfce session runs it), the real indicator
host (ayatana-indicator-application-service, which owns
org.kde.StatusNotifierWatcher) and an xfce4-panel with one panel along the top
or another edge: an expanding separator and the indicator plugin. The window
manager starts before the panel, so that the panel's strut shrinks the work
area as on a user's desktop. HOME and the XDG directories point into a
temporary directory before the bus starts, because bus-activated services
(xfconfd, dconf, portals) inherit the bus's environment.

Meridot is started in it with a /tmp of its own (meridot.MeridotRunner); tests
then read it the way a panel does (bus.PanelReader) and with the X tools
(screen.Screen), all three mixed into `Desktop`.

Run with /usr/bin/python3: it has gi (a python3 earlier on PATH may not).
"""

import os
import shutil
import subprocess
import tempfile
import unittest

import gi

gi.require_version("Gio", "2.0")
gi.require_version("GLib", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

from .bus import WATCHER, PanelReader  # noqa: E402
from .meridot import MeridotRunner  # noqa: E402
from .processes import end_process, wait_until  # noqa: E402
from .screen import Screen  # noqa: E402

HOST_SERVICE = "/usr/libexec/ayatana-indicator-application/ayatana-indicator-application-service"

PANEL_XML = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p={snap};x=0;y=0"/>
      <property name="mode" type="uint" value="{mode}"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="{size}"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
        <value type="int" value="2"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="separator">
      <property name="expand" type="bool" value="true"/>
      <property name="style" type="uint" value="0"/>
    </property>
    <property name="plugin-2" type="string" value="indicator"/>
  </property>
</channel>
"""

# xfce4-panel's snap positions (its "p=" value) and modes (0 horizontal,
# 1 vertical) for a full-length panel along each screen edge.
PANEL_EDGES = {"top": (6, 0), "bottom": (8, 0), "left": (5, 1), "right": (1, 1)}

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:dir={runtime}</listen>
  <servicedir>{services}</servicedir>
  <standard_session_servicedirs/>
  <policy context="default">{users}
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

FONTS_CONF = """<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <match target="pattern">
    <test name="lang" compare="contains"><string>ja</string></test>
    <test name="family"><string>sans-serif</string></test>
    <edit name="family" mode="prepend_first"><string>Noto Sans CJK JP</string></edit>
  </match>
  <match target="pattern">
    <test name="lang" compare="contains"><string>ja</string></test>
    <test name="family"><string>monospace</string></test>
    <edit name="family" mode="prepend_first"><string>Noto Sans Mono CJK JP</string></edit>
  </match>
</fontconfig>
"""


class Desktop(MeridotRunner, PanelReader, Screen):
    """Xvfb + private session bus + window manager + indicator host + panel, in a temporary home.

    `panel_edge` is "top", "bottom", "left" or "right"; `window_manager` False
    leaves the screen unmanaged (no work area, focus follows the pointer), for
    the few cases where that is the point. Subclasses bring up other panels by
    overriding start_host() and other window managers by overriding
    start_window_manager()."""

    def __init__(self, width=1920, height=1080, panel=True, panel_size=26, env=None, window_manager=True,
                 panel_edge="top"):
        if panel_edge not in PANEL_EDGES:
            raise ValueError("panel_edge must be one of " + ", ".join(PANEL_EDGES))
        self.width = width
        self.height = height
        self.panel = panel
        self.panel_size = panel_size
        self.panel_edge = panel_edge
        self.window_manager = window_manager
        self.extra_env = dict(env or {})
        self.procs = []  # (name, Popen), started in order, stopped in reverse
        self.tmp = None
        self.env = None
        self.bus = None

    # ---- set-up and tear-down -------------------------------------------------

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def make_home(self, prefix="meridot-desktop-", **session):
        """The temporary home, runtime directory and environment of a desktop; `session` adds variables
        (GDK_BACKEND, XDG_SESSION_TYPE …). Returns the environment."""
        # Not under /tmp: the private /tmp layer (see meridot_argv) must not
        # lie inside the /tmp it covers.
        self.tmp = tempfile.mkdtemp(prefix=prefix, dir=os.environ.get("MERIDOT_DESKTOP_TMP", "/var/tmp"))
        home = os.path.join(self.tmp, "home")
        runtime = os.path.join(self.tmp, "runtime")
        self.services = os.path.join(self.tmp, "services")
        self.private_tmp = os.path.join(self.tmp, "tmp")
        for d in (home, self.services, self.private_tmp):
            os.makedirs(d)
        os.chmod(self.private_tmp, 0o1777)  # like /tmp itself
        os.makedirs(runtime, mode=0o700)
        os.chmod(runtime, 0o700)

        env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "DBUS_", "GTK_", "GDK_", "WAYLAND_"))}
        for k in ("DISPLAY", "XAUTHORITY", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "FLATPAK_ID", "SNAP", "APPDIR",
                  "SESSION_MANAGER"):
            env.pop(k, None)
        env.update(
            HOME=home,
            XDG_CONFIG_HOME=os.path.join(home, ".config"),
            XDG_CACHE_HOME=os.path.join(home, ".cache"),
            XDG_DATA_HOME=os.path.join(home, ".local", "share"),
            XDG_RUNTIME_DIR=runtime,
            LANG="C.UTF-8",
            NO_AT_BRIDGE="1",
        )
        env.update(session)
        env.update(self.extra_env)
        self.env = env
        self.home = home
        self.runtime = runtime
        return env

    def start_reporting(self, name, argv_for, env, what):
        """Starts `argv_for(fd)`, a server that writes one line (`what` it chose) to the file descriptor
        `fd` when it is ready, and returns that line."""
        read_fd, write_fd = os.pipe()
        proc = subprocess.Popen(argv_for(write_fd), pass_fds=(write_fd,), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, env=env)
        os.close(write_fd)
        self.procs.append((name, proc))
        line = b""
        with os.fdopen(read_fd, "rb") as r:
            while not line.endswith(b"\n"):
                chunk = r.read(1)
                if not chunk:
                    break
                line += chunk
        if not line.strip():
            raise RuntimeError("%s did not report %s" % (name, what))
        return line.decode().strip()

    def start_session_bus(self, users=None):
        """The private session bus, its address in the environment and a connection to it in `bus`; with
        `users` ("*", a name), those users may connect too, not only the bus's own."""
        env, runtime = self.env, self.runtime
        config = os.path.join(self.tmp, "bus.conf")
        with open(config, "w") as f:
            f.write(BUS_CONFIG.format(runtime=runtime, services=self.services,
                                      users='\n    <allow user="%s"/>' % users if users else ""))
        env["DBUS_SESSION_BUS_ADDRESS"] = self.start_reporting(
            "dbus-daemon", lambda fd: ["dbus-daemon", "--nofork", f"--config-file={config}", f"--print-address={fd}"],
            env, "an address")
        self.bus = Gio.DBusConnection.new_for_address_sync(
            env["DBUS_SESSION_BUS_ADDRESS"],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)

    def start(self):
        env = self.make_home(GDK_BACKEND="x11")

        # Xvfb picks a free display itself and tells us on a pipe.
        env["DISPLAY"] = ":" + self.start_reporting(
            "Xvfb", lambda fd: ["Xvfb", "-displayfd", str(fd), "-screen", "0", f"{self.width}x{self.height}x24",
                                "-nolisten", "tcp", "-noreset"], env, "a display")
        self.display = env["DISPLAY"]

        self.start_session_bus()

        # A Japanese desktop draws Japanese text in a Japanese font; this one
        # also has a Chinese font that would win for every Han character.
        fontconfig = os.path.join(env["XDG_CONFIG_HOME"], "fontconfig")
        os.makedirs(fontconfig, exist_ok=True)
        with open(os.path.join(fontconfig, "fonts.conf"), "w") as f:
            f.write(FONTS_CONF)

        if self.window_manager:
            self.start_window_manager()
        if self.panel:
            self.start_host()

    def start_window_manager(self):
        """xfwm4 without its compositor (Xvfb has no GL); returns once it manages the screen."""
        self.spawn("xfwm4", ["xfwm4", "--compositor=off", "--sm-client-disable"])
        if not wait_until(self.window_manager_running, 15):
            raise RuntimeError("xfwm4 did not take the screen")

    def start_host(self):
        panel_dir = os.path.join(self.env["XDG_CONFIG_HOME"], "xfce4", "xfconf", "xfce-perchannel-xml")
        os.makedirs(panel_dir, exist_ok=True)
        snap, mode = PANEL_EDGES[self.panel_edge]
        with open(os.path.join(panel_dir, "xfce4-panel.xml"), "w") as f:
            f.write(PANEL_XML.format(size=self.panel_size, snap=snap, mode=mode))
        self.spawn("indicator-host", [HOST_SERVICE])
        if not wait_until(lambda: self.name_has_owner(WATCHER), 10):
            raise RuntimeError("the indicator host did not take " + WATCHER)
        self.spawn("xfce4-panel", ["xfce4-panel", "--disable-wm-check"])
        if not wait_until(lambda: self.panel_window(), 15):
            raise RuntimeError("xfce4-panel did not map its window")
        if self.window_manager and not wait_until(lambda: self.work_area() != (0, 0, self.width, self.height), 10):
            raise RuntimeError("the panel's strut did not reach the work area")

    def spawn(self, name, argv, env=None, **kwargs):
        """Starts a process in the desktop's environment; it is stopped with the desktop.

        A value of None in `env` removes that variable."""
        full_env = dict(self.env)
        for key, value in (env or {}).items():
            if value is None:
                full_env.pop(key, None)
            else:
                full_env[key] = value
        log = open(os.path.join(self.tmp, name.replace("/", "_") + ".log"), "ab")
        kwargs.setdefault("stdout", log)
        kwargs.setdefault("stderr", log)
        proc = subprocess.Popen(argv, env=full_env, stdin=subprocess.DEVNULL, **kwargs)
        log.close()
        self.procs.append((name, proc))
        return proc

    def stop(self):
        if self.bus is not None:
            try:
                self.bus.close_sync(None)
            except GLib.Error:
                pass
            self.bus = None
        for name, proc in reversed(self.procs):
            end_process(proc, 5)
        self.procs = []
        if self.tmp and not os.environ.get("MERIDOT_KEEP_DESKTOP"):
            shutil.rmtree(self.tmp, ignore_errors=True)


def main():
    unittest.main(verbosity=2)
