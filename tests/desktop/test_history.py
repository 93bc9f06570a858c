"""The last ten minutes on the CPU page: the graph gathers while the popup is
closed, is named and described (current, highest, average) for a screen
reader over the accessibility bus, and draws only the points sampled since
Meridot started, at its right end, in the light and the dark theme; the
pointer on it shows the figure and the time of the point beneath. On the
memory and network page, the disk graph is described the same way, and a
write of 64 MiB to a real disk shows in its write figures and in the row of
the disk it went to, in English and German, light and dark."""

import os
import re
import signal
import subprocess
import tempfile
import time
import unittest

import harness
from harness import Desktop, pages, popup, wait_until

NAME = "CPU usage, last 10 minutes"
DESCRIPTION = re.compile(r"^now \d+%, highest \d+%, average \d+%$")


def graph_of(t):
    found = t.find("image", NAME)
    return found if found is not None and DESCRIPTION.match(t.nodes[found]["description"]) else None


def line_columns(path, box):
    """The columns of the box (relative to it) holding a pixel of the graph's blue line."""
    x, y, w, h = box
    rgb = subprocess.run(["convert", path, "+repage", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage",
                          "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    columns = set()
    for r in range(h):
        for c in range(w):
            red, _, blue = rgb[(r * w + c) * 3:(r * w + c) * 3 + 3]
            if blue - red > 60:  # the blue of either theme; the page, frame and text are grey
                columns.add(c)
    return sorted(columns)


def tooltip_at(d, pid, x, y, before=None):
    """(x, y, w, h) of the tooltip window of `pid` that shows once the pointer rests at (x, y), other than
    `before` (the tooltip of the last point), or None."""
    d.run(["xdotool", "mousemove", str(x), str(y)])
    time.sleep(0.3)
    d.run(["xdotool", "mousemove", str(x + 1), str(y)])  # a motion within the graph, as a hand makes

    def shown():
        ids = d.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid)], check=False).stdout.split()
        for window in ids:
            if "TOOLTIP" in popup.window_type(d, window):
                try:
                    return d.window_geometry(window)
                except (subprocess.CalledProcessError, KeyError):
                    continue
        return None

    def settled():
        g = shown()
        return g if g and g != before else None

    return wait_until(settled, 5, 0.2)


class CpuHistoryTest(unittest.TestCase):
    def test_graph_is_described_and_shows_what_was_sampled_while_the_popup_was_closed(self):
        with Desktop() as d:
            for theme in ("light", "dark"):
                with self.subTest(theme=theme):
                    d.write_settings("[general]\ntheme=%s\nlanguage=en\n" % theme)
                    proc = d.start_meridot(env=pages.A11Y_ENV)
                    item = d.find_item(proc.pid)
                    time.sleep(7)  # four or five ticks with the popup closed
                    pages.open_page(d, proc, item, "CPU", "CPU")
                    t = pages.wait_tree(d, proc, lambda t: graph_of(t) is not None, 10)
                    self.assertIsNotNone(t, "no described graph on the CPU page")
                    node = t.nodes[graph_of(t)]
                    self.assertGreater(node["w"], 200)
                    self.assertGreater(node["h"], 30)
                    # Above the per-CPU bars.
                    bars = t.find_all("drawing area")
                    self.assertTrue(bars and all(t.nodes[b]["y"] > node["y"] + node["h"] for b in bars))

                    shot = popup.popup_screenshot(d, proc.pid, "history-cpu-%s" % theme)
                    wx, wy, _, _ = d.window_geometry(popup.popup_window(d, proc.pid))
                    origin = (max(wx - 4, 0), max(wy - 4, 0))
                    columns = line_columns(shot, (node["x"] - origin[0], node["y"] - origin[1], node["w"], node["h"]))
                    # 300 points across the width: a few seconds are a few columns at the right end; the rest
                    # of the ten minutes was never sampled and stays empty, not a line at zero.
                    self.assertGreaterEqual(len(columns), 3, columns)
                    self.assertGreater(columns[0], node["w"] * 0.9, columns)
                    self.assertGreater(columns[-1], node["w"] - 6, columns)
                    # The pointer on the newest point shows its figure and time ("61% at 09:55:10"), on the
                    # oldest the longer "not measured at 09:45:12": the tooltip follows the point beneath
                    # (its texts are the unit tests'; the accessibility bus does not carry GTK's tooltips).
                    middle = node["y"] + node["h"] // 2
                    newest = tooltip_at(d, proc.pid, node["x"] + node["w"] - 3, middle)
                    self.assertIsNotNone(newest, "no tooltip over the newest point")
                    d.screenshot("history-tooltip-%s" % theme, crop=(newest[0] - 20, newest[1] - 40, newest[2] + 40,
                                                                     newest[3] + 60))
                    oldest = tooltip_at(d, proc.pid, node["x"] + 3, middle, newest)
                    self.assertIsNotNone(oldest, "no tooltip over the oldest point")
                    self.assertGreater(oldest[2], newest[2], (oldest, newest))
                    proc.send_signal(signal.SIGTERM)
                    self.assertEqual(proc.wait(timeout=5), 0)


DISK_NAME = {"en": "Disk, last 10 minutes", "de": "Datenträger, letzte 10 Minuten"}
DISK_DESCRIPTION = {
    "en": re.compile(r"^Read: now \S+, highest \S+, average \S+; Write: now \S+, highest \S+, average \S+$"),
    "de": re.compile(r"^Lesen: jetzt \S+, höchstens \S+, im Mittel \S+; "
                     r"Schreiben: jetzt \S+, höchstens \S+, im Mittel \S+$"),
}
DISK_ROW = {"en": r"^%s: read \S+, write \S+$", "de": r"^%s: lesen \S+, schreiben \S+$"}
WRITE_FIGURES = re.compile(r"^Write: now (\S+), highest (\S+), average (\S+)$")
UNITS = {"K": 1024, "M": 1024 ** 2, "G": 1024 ** 3}
WRITTEN = 64 * 1024 * 1024


def rate(text):
    """Bytes per second of a rate as the page writes it: "0K/s", "4.5M/s", "120M/s"."""
    m = re.match(r"^(\d+(?:\.\d+)?)([KMG])/s$", text)
    return float(m.group(1)) * UNITS[m.group(2)] if m else None


def disk_dir():
    """A writable directory on a file system that a block device holds (not tmpfs, not an overlay), and the
    name of the whole disk under it as /sys/block names it; None for the name where that is a stacked device
    (LVM, encryption, RAID), which is counted on the disks below it. (None, None) where there is none."""
    for candidate in (os.path.dirname(os.path.abspath(__file__)), "/var/tmp", tempfile.gettempdir(),
                      os.path.expanduser("~")):
        if not os.path.isdir(candidate) or not os.access(candidate, os.W_OK):
            continue
        dev = os.stat(candidate).st_dev
        device = "/sys/dev/block/%d:%d" % (os.major(dev), os.minor(dev))
        if not os.path.exists(device):
            continue  # tmpfs, an overlay, a network file system: no block device of its own
        real = os.path.realpath(device)
        disk = os.path.basename(os.path.dirname(real) if os.path.exists(os.path.join(real, "partition")) else real)
        slaves = os.path.join("/sys/block", disk, "slaves")
        return candidate, (None if os.path.isdir(slaves) and os.listdir(slaves) else disk)
    return None, None


def disk_graph_of(t, language):
    found = t.find("image", DISK_NAME[language])
    return found if found is not None and DISK_DESCRIPTION[language].match(t.nodes[found]["description"]) else None


class DiskHistoryTest(unittest.TestCase):
    def test_the_disk_graph_is_described_and_a_write_shows_on_the_page(self):
        directory, disk = disk_dir()
        if directory is None:
            self.skipTest("no directory on a real disk here (only tmpfs or an overlay)")
        with Desktop(height=800, width=1280) as d:
            for language, theme in (("en", "light"), ("en", "dark"), ("de", "light"), ("de", "dark")):
                with self.subTest(language=language, theme=theme):
                    d.write_settings("[general]\ntheme=%s\nlanguage=%s\n" % (theme, language))
                    proc = d.start_meridot(env=pages.A11Y_ENV)
                    try:
                        self.check_page(d, proc, language, theme, directory, disk)
                    finally:
                        if proc.poll() is None:
                            proc.send_signal(signal.SIGTERM)
                    self.assertEqual(proc.wait(timeout=5), 0)

    def check_page(self, d, proc, language, theme, directory, disk):
        item = d.find_item(proc.pid)
        title = "Memory and Network" if language == "en" else None
        pages.open_page(d, proc, item, "Memory and Network" if language == "en" else "Speicher und Netzwerk",
                        title)
        # The disk's row comes with the second sample of the disks; the popup grows to take it in.
        row = re.compile(DISK_ROW[language] % re.escape(disk or ""))

        def ready(t):
            return disk_graph_of(t, language) is not None and (disk is None or any(map(row.match, t.names())))

        t = pages.wait_tree(d, proc, ready, 10)
        self.assertIsNotNone(t, "no described disk graph on the page, or no row of %s" % disk)
        node = t.nodes[disk_graph_of(t, language)]
        self.assertGreater(node["w"], 200)
        self.assertGreater(node["h"], 30)
        if language == "en" and theme == "light":
            self.see_a_write(d, proc, directory, disk)
        time.sleep(0.5)
        window = popup.popup_window(d, proc.pid)
        wx, wy, ww, wh = d.window_geometry(window)
        self.assertLessEqual(wy + wh, 800, "the popup runs off a 1280x800 screen")
        # Everything on the page in full view, down to the last disk's row: it grows, it does not scroll.
        t = pages.tree(d, proc)
        for label in t.find_all("label"):
            n = t.nodes[label]
            if n["name"] and n["w"] > 0:
                self.assertLessEqual(n["y"] + n["h"], wy + wh, n["name"])
        popup.popup_screenshot(d, proc.pid, "memory-network-disk-%s-%s" % (language, theme))

    def see_a_write(self, d, proc, directory, disk):
        row = re.compile(r"^%s: read \S+, write (\S+)$" % re.escape(disk or ""))

        def figures(t):
            """The highest write figure, and the disk's own write rate of the last tick (0 without its row)."""
            highest, own = None, 0
            for text in t.names():
                m = WRITE_FIGURES.match(text)
                if m:
                    highest = rate(m.group(2))
                m = row.match(text)
                if m and disk:
                    own = rate(m.group(1))
            return highest, own

        t = pages.wait_tree(d, proc, lambda t: figures(t)[0] is not None, 10)
        self.assertIsNotNone(t, "no write figures on the page")
        before = figures(t)
        # Even spread over two ticks, one of them has half of it: 16 MiB/s, at least 4.8 MiB/s smoothed.
        least = 4 * 1024 * 1024
        seen = {"highest": 0, "own": 0}

        def shown(t):
            highest, own = figures(t)
            seen["highest"] = max(seen["highest"], highest or 0)
            seen["own"] = max(seen["own"], own)  # the row shows only the last tick: kept as it passes
            return seen["highest"] >= least and (disk is None or seen["own"] >= least)

        with tempfile.NamedTemporaryFile(dir=directory, prefix="meridot-disk-") as f:
            block = os.urandom(1024 * 1024)
            for _ in range(WRITTEN // len(block)):
                f.write(block)
            f.flush()
            os.fsync(f.fileno())
            t = pages.wait_tree(d, proc, shown, 12)
        self.assertIsNotNone(t, "the write did not show: before %s, seen since %s (disk %s)" % (before, seen, disk))


if __name__ == "__main__":
    harness.main()
