"""The last ten minutes on the CPU page: the graph gathers while the popup is
closed, is named and described (current, highest, average) for a screen
reader over the accessibility bus, and draws only the points sampled since
Meridot started, at its right end, in the light and the dark theme; the
pointer on it shows the figure and the time of the point beneath."""

import re
import signal
import subprocess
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


if __name__ == "__main__":
    harness.main()
