"""The X screen as the X tools see it: windows and their geometry, the panel
and the item's place on it, the work area, screenshots and their colours."""

import os
import subprocess
import tempfile

ARTIFACTS = os.environ.get("MERIDOT_ARTIFACTS", os.path.join(tempfile.gettempdir(), "meridot-test-output"))


class Screen:
    """X11 reading for a desktop whose environment (DISPLAY …) is `self.env`."""

    def run(self, argv, check=True, **kwargs):
        return subprocess.run(argv, env=self.env, check=check, capture_output=True, text=True, **kwargs)

    def panel_window(self):
        out = self.run(["xdotool", "search", "--onlyvisible", "--class", "xfce4-panel"], check=False).stdout.split()
        return out[0] if out else None

    def item_position(self):
        """The screen point in the middle of the panel's last plugin (the indicator) along
        the panel, and in the middle across: where a user clicks the item."""
        x, y, w, h = self.window_geometry(self.panel_window())
        if self.panel_edge in ("top", "bottom"):
            return x + w - max(h, 12), y + h // 2
        return x + w // 2, y + h - max(w, 12)

    def window_geometry(self, window):
        """(x, y, width, height) of an X window id."""
        # Without an id xwininfo waits for a click on a window, which never comes here.
        if not window:
            raise RuntimeError("no window to measure")
        info = self.run(["xwininfo", "-id", str(window)]).stdout
        values = {}
        for line in info.splitlines():
            line = line.strip()
            for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
                if line.startswith(key + ":"):
                    values[key] = int(line.split(":")[1])
        return (values["Absolute upper-left X"], values["Absolute upper-left Y"], values["Width"], values["Height"])

    def screenshot_path(self, name):
        """A path under the test output for a picture called `name`."""
        os.makedirs(ARTIFACTS, exist_ok=True)
        return os.path.join(ARTIFACTS, name if name.endswith(".png") else name + ".png")

    def screenshot(self, name, window="root", crop=None):
        """Saves a PNG of the screen (or a window) under the test output; returns its path."""
        path = self.screenshot_path(name)
        argv = ["import", "-display", self.display, "-window", str(window)]
        if crop:
            argv += ["-crop", "%dx%d+%d+%d" % (crop[2], crop[3], crop[0], crop[1])]
        self.run(argv + [path])
        return path

    def panel_screenshot(self, name):
        window = self.panel_window()
        return self.screenshot(name, crop=self.window_geometry(window))

    def work_area(self):
        """(x, y, width, height) of the window manager's _NET_WORKAREA, or None without one."""
        out = self.run(["xprop", "-root", "_NET_WORKAREA"], check=False).stdout
        if "=" not in out:
            return None
        values = [int(v) for v in out.split("=", 1)[1].replace(",", " ").split()[:4]]
        return tuple(values) if len(values) == 4 else None

    def window_manager_running(self):
        """Whether a window manager announces itself on the root window (_NET_SUPPORTING_WM_CHECK)."""
        out = self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False).stdout
        return "window id #" in out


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


def is_light(colour):
    """Whether a "#RRGGBB" colour is a light theme's background (each channel above 200)."""
    return all(int(colour[i:i + 2], 16) > 200 for i in (1, 3, 5))
