"""sway with waybar's tray, started headless, for Meridot's whole-program tests.

`SwayDesktop` is sway 1.7 on its headless backend (drawn with pixman, no DRM
device needed), Xwayland for X11 clients, and waybar as its bar, whose tray
module owns org.kde.StatusNotifierWatcher: the session a sway user has. sway
refuses to run as root, so sway (and the waybar it starts) and Meridot run
as the unprivileged `nobody`, with the desktop's temporary home and runtime
directory made theirs (Meridot's pictures go to that runtime directory, where
waybar reads them); the bus and the test stay root, which may reach the
user's sockets. Settings written by the test stay root's: Meridot reads them
but cannot save over them.

The session is read and driven as a user's tools do: screenshots with grim,
keys with wtype (the virtual-keyboard protocol) and the pointer through a
client of the wlr virtual-pointer protocol (harness/wlpointer.py): the
headless seat has no pointer of its own. The X side (windows, their
attributes) is read with the X tools on Xwayland's display.
"""

import glob
import json
import os
import shutil
import time

from . import hosts
from .meridot import meridot_binary
from .processes import wait_until
from .wlpointer import BTN_LEFT, BTN_RIGHT, VirtualPointer

USER = 65534  # nobody, which every Debian system has
BAR_HEIGHT = 30

SWAY_CONFIG = """output HEADLESS-1 mode --custom {width}x{height}
xwayland enable
exec sh -c 'echo "$DISPLAY $SWAYSOCK" > {ready}.part && mv {ready}.part {ready}'
# No arguments: sway 1.7 runs the whole string as one file name. waybar reads
# its configuration from $XDG_CONFIG_HOME/waybar/config.
bar {{
    swaybar_command waybar
}}
"""

WAYBAR_CONFIG = {
    "layer": "top",
    "position": "top",
    "height": BAR_HEIGHT,
    "modules-right": ["tray"],
    "tray": {"icon-size": 21, "spacing": 8},
}

SHM_SCRIPT = 'mount -t tmpfs -o mode=1777,size=256m tmpfs /dev/shm && exec "$@"'

X_BUTTONS = {1: BTN_LEFT, 3: BTN_RIGHT}


def have_sway():
    """Why this machine cannot run the session, or None when it can."""
    if os.getuid() != 0:
        return "runs sway as another user: needs root"
    for tool in ("sway", "swaymsg", "waybar", "grim", "wtype", "Xwayland", "setpriv", "xhost", "xwininfo", "xdotool"):
        if not shutil.which(tool):
            return tool + " is not installed"
    return None


class SwayDesktop(hosts.HostDesktop):
    """sway on its headless backend with Xwayland and waybar's tray, run as `nobody`."""

    name = "waybar"
    host_processes = ("waybar",)
    menu_over_panel = True

    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        self.pointer = None

    def start(self):
        self.make_home(prefix="meridot-sway-", XDG_CURRENT_DESKTOP="sway", XDG_SESSION_DESKTOP="sway",
                       XDG_SESSION_TYPE="wayland")
        waybar_dir = os.path.join(self.env["XDG_CONFIG_HOME"], "waybar")
        os.makedirs(waybar_dir)
        with open(os.path.join(waybar_dir, "config"), "w") as f:
            json.dump(WAYBAR_CONFIG, f)
        for top in (self.home, self.runtime):
            for root, dirs, files in os.walk(top):
                for entry in [root] + [os.path.join(root, n) for n in files]:
                    os.chown(entry, USER, USER)
        os.chmod(self.tmp, 0o755)  # mkdtemp's 0700 would keep the user out of its own home
        self.start_session_bus(users="*")
        self.start_host()

    def as_user(self, argv):
        return ["setpriv", "--reuid=%d" % USER, "--regid=%d" % USER, "--clear-groups", "--"] + argv

    def with_shm(self, argv):
        """`argv` as the user, with a /dev/shm of its own (in a mount namespace it already has): the
        machine's may be root's alone (0700), and sway's renderer and its clients share their pictures
        through files there."""
        return ["sh", "-c", SHM_SCRIPT, "sh"] + self.as_user(argv)

    def meridot_argv(self, argv=None, shared=False, tmpfs=None, binds=None):
        """Meridot as the session's user, as a session starts it: its pictures go to the user's runtime
        directory, where waybar reads them."""
        command = super().meridot_argv(argv, shared, tmpfs, binds)
        at = command.index(meridot_binary())
        return command[:at] + self.with_shm(command[at:])

    def start_host(self):
        ready = os.path.join(self.runtime, "sway-ready")
        config = os.path.join(self.tmp, "sway.conf")
        with open(config, "w") as f:
            f.write(SWAY_CONFIG.format(width=self.width, height=self.height, ready=ready))
        self.spawn("sway", ["unshare", "--mount", "--propagation", "private"] + self.with_shm(["sway", "-c", config]),
                   env={"WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman",
                        "WLR_HEADLESS_OUTPUTS": "1", "DISPLAY": None, "WAYLAND_DISPLAY": None})
        if not wait_until(lambda: os.path.exists(ready), 30):
            raise RuntimeError("sway did not start (see sway.log)")
        with open(ready) as f:
            display, sock = f.read().split()
        sockets = [p for p in glob.glob(os.path.join(self.runtime, "wayland-*")) if not p.endswith(".lock")]
        if not sockets:
            raise RuntimeError("sway opened no Wayland socket")
        self.env.update(WAYLAND_DISPLAY=os.path.basename(sockets[0]), DISPLAY=display, SWAYSOCK=sock)
        self.display = display
        # Xwayland admits only its own user (it has no cookie): the test's X tools run as root.
        self.run(self.as_user(["xhost", "+si:localuser:root"]))
        self.wait_for_watcher(30)
        self.host_settled()

    def host_settled(self):
        if not wait_until(lambda: self.waybar_pid(), 20):
            raise RuntimeError("sway did not start waybar")
        time.sleep(2)  # the bar maps and its tray takes the watcher

    # ---- the bar ------------------------------------------------------------------

    def waybar_pid(self):
        """The pid of the waybar that sway started, or None."""
        # sway starts its bar in a process of its own (init is its parent): it is told by the runtime
        # directory it was given.
        mark = ("XDG_RUNTIME_DIR=" + self.runtime).encode()
        for proc in glob.glob("/proc/[0-9]*"):
            try:
                with open(proc + "/comm") as f:
                    if f.read().strip() != "waybar":
                        continue
                with open(proc + "/environ", "rb") as f:
                    if mark in f.read().split(b"\0"):
                        return int(os.path.basename(proc))
            except OSError:
                continue
        return None

    def restart_host(self):
        """Ends waybar by its pid, as a crash would, and has sway start its bar again (what `reload` does)."""
        pid = self.waybar_pid()
        if pid:
            os.kill(pid, 15)
            wait_until(lambda: not os.path.exists("/proc/%d" % pid), 10)
        self.swaymsg("reload")
        self.wait_for_watcher(30)
        self.host_settled()

    def swaymsg(self, *args):
        return self.run(self.as_user(["swaymsg"] + list(args)), check=False).stdout

    def panel_rect(self):
        return (0, 0, self.width, BAR_HEIGHT)

    def window_node(self, window):
        """sway's node of the X window `window` (its "rect", "border" …), from its tree, or None."""
        stack = [json.loads(self.swaymsg("-t", "get_tree") or "{}")]
        while stack:
            node = stack.pop()
            if node.get("window") == int(str(window), 0):
                return node
            stack += node.get("nodes", []) + node.get("floating_nodes", [])
        return None

    # ---- input, as a device would give it ---------------------------------------

    def virtual_pointer(self):
        if self.pointer is None:
            self.pointer = VirtualPointer(os.path.join(self.runtime, self.env["WAYLAND_DISPLAY"]),
                                          self.width, self.height)
        return self.pointer

    def move_pointer(self, x, y):
        self.virtual_pointer().move(x, y)

    def click(self, x, y, button=1):
        """A click of the X button number `button` (1 left, 3 right) at the screen point (x, y)."""
        self.virtual_pointer().click(x, y, X_BUTTONS[button])

    def scroll(self, x, y, steps):
        self.move_pointer(x, y)
        self.virtual_pointer().scroll(steps)

    def key(self, name):
        # Each wtype is a new virtual keyboard with a keymap of its own; a key sent at once after it was
        # lost every other time on its way through Xwayland: it waits 300 ms first.
        self.run(["wtype", "-s", "300", "-k", name])

    # ---- what sway shows --------------------------------------------------------

    def screenshot(self, name, window="root", crop=None):
        """Saves a PNG of the output as sway composes it (or of `crop`, x, y, width, height); returns its path."""
        path = self.screenshot_path(name)
        argv = ["grim"]
        if crop:
            argv += ["-g", "%d,%d %dx%d" % crop]
        self.run(argv + [path])
        return path

    def stop(self):
        if self.pointer is not None:
            try:
                self.pointer.sock.close()
            except OSError:
                pass
            self.pointer = None
        super().stop()
