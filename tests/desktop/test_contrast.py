"""The popup's coloured figures and bars measured on screenshots, in the light
and the dark theme: the ink of every coloured text (the CPU page's section
heading, a process row's pid, user, memory and CPU share) has 4.5:1 against
the page under it, and every CPU bar's fill 3:1. A colour the user chose for
the label is drawn as chosen: the Settings page says when it is hard to read
on the panel."""

import os
import re
import signal
import subprocess
import time
import unittest

from harness import Desktop, main, pages, processes

# Our pid in the name: a run beside this one lists its own busy child on the same page.
BUSY = "mdt-hot-%d" % (os.getpid() % 100000)


def histogram(path, box):
    """{"#RRGGBB": pixel count} inside box (x, y, width, height) of a PNG."""
    x, y, w, h = box
    out = subprocess.run(["convert", path, "+repage", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage",
                          "-alpha", "off", "-depth", "8", "-format", "%c", "histogram:info:-"],
                         check=True, capture_output=True, text=True).stdout
    counts = {}
    for line in out.splitlines():
        found = re.match(r"\s*(\d+):.*?(#[0-9A-Fa-f]{6})", line)
        if found:
            counts[found.group(2).upper()] = counts.get(found.group(2).upper(), 0) + int(found.group(1))
    return counts


def luminance(colour):
    def linear(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(int(colour[i:i + 2], 16)) for i in (1, 3, 5))
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def ink_and_page(counts):
    """The most common colour of a text's box (the page under it) and the colour furthest from it in
    contrast (the glyphs' fully covered pixels)."""
    page = max(counts, key=counts.get)
    return max(counts, key=lambda c: contrast(c, page)), page


def saturated(colour):
    r, g, b = (int(colour[i:i + 2], 16) for i in (1, 3, 5))
    return max(r, g, b) - min(r, g, b) > 40


class ContrastTest(unittest.TestCase):
    def shot_of(self, d, window, name):
        geometry = d.window_geometry(window)
        return d.screenshot(name, crop=geometry), geometry

    def box_in(self, node, geometry):
        return node["x"] - geometry[0], node["y"] - geometry[1], node["w"], node["h"]

    def assertTextReads(self, shot, geometry, node, what):
        ink, page = ink_and_page(histogram(shot, self.box_in(node, geometry)))
        self.assertGreaterEqual(contrast(ink, page), 4.5, "%s: %s on %s" % (what, ink, page))

    def check_cpu_page(self, d, proc, item, theme):
        window = pages.open_page(d, proc, item, "CPU", "CPU").window

        def heading_and_bars(t):
            heading = t.find("label", lambda n: re.match(r"^(CPU Cores|Physical) \(\d+\)$", n) is not None)
            return t if heading is not None and t.find_all("drawing area") else None

        t = pages.wait_tree(d, proc, heading_and_bars, 15)
        self.assertIsNotNone(t, "the CPU page shows its heading and bars")
        time.sleep(0.3)  # painted
        shot, geometry = self.shot_of(d, window, "contrast-cpu-%s" % theme)
        for heading in t.find_all("label", lambda n: re.match(r"^(CPU Cores|Physical|Logical) \(\d+\)$", n)):
            self.assertTextReads(shot, geometry, t.nodes[heading], "%s heading %r" % (theme, t.name(heading)))
        # The history graph is a drawing area too, as tall as several bars: only the bars' rows.
        bars = [i for i in t.find_all("drawing area") if t.nodes[i]["h"] <= 12]
        self.assertTrue(bars)
        whole = histogram(shot, (0, 0, geometry[2], geometry[3]))
        page = max(whole, key=whole.get)
        measured = 0
        for bar in bars:
            counts = histogram(shot, self.box_in(t.nodes[bar], geometry))
            fills = {c: n for c, n in counts.items() if saturated(c)}
            if not fills or max(fills.values()) < 12:
                continue  # a sliver of an idle CPU: no whole pixel of fill to measure
            fill = max(fills, key=fills.get)
            measured += 1
            self.assertGreaterEqual(contrast(fill, page), 3.0, "%s bar: %s on %s" % (theme, fill, page))
            # The grey track the fill is drawn over, where the bar is not full.
            greys = {c: n for c, n in counts.items() if not saturated(c) and c != page}
            if greys and max(greys.values()) >= 12:
                track = max(greys, key=greys.get)
                self.assertGreaterEqual(contrast(fill, track), 3.0, "%s bar: %s on its track %s" % (theme, fill, track))
        self.assertGreater(measured, 0, "the busy child's CPU has a bar to measure")

    def check_process_page(self, d, proc, item, theme):
        window = pages.open_page(d, proc, item, "All Processes", "All Processes").window

        def busy_row(t):
            """The cells of the busy child's row in sight once it shows its share, or None."""
            for row in t.table_rows():
                if row["texts"][2] == BUSY and row["in_sight"]:
                    try:
                        return row["cells"] if float(row["texts"][5]) >= 50 else None
                    except ValueError:
                        return None
            return None

        t = pages.wait_tree(d, proc, busy_row, 20)
        self.assertIsNotNone(t, "the busy child shows with its share")
        time.sleep(0.3)
        shot, geometry = self.shot_of(d, window, "contrast-processes-%s" % theme)
        cells = busy_row(t)
        for what, cell in zip(("position", "pid", "user", "memory", "cpu", "command"),
                              (cells[0], cells[1], cells[3], cells[4], cells[5], cells[6])):
            self.assertTextReads(shot, geometry, t.nodes[cell], "%s %s %r" % (theme, what, t.name(cell)))

    def test_coloured_texts_and_bars_read_in_both_themes(self):
        busy = processes.busy_child(BUSY)
        try:
            for theme in ("light", "dark"):
                with self.subTest(theme=theme), Desktop() as d:
                    d.write_settings("[general]\ntheme=%s\n" % theme)
                    proc = d.start_meridot(env=pages.A11Y_ENV)
                    item = d.find_item(proc.pid)
                    self.check_cpu_page(d, proc, item, theme)
                    self.check_process_page(d, proc, item, theme)
                    proc.send_signal(signal.SIGTERM)
                    proc.wait(timeout=5)
        finally:
            processes.end_child(busy)

    def test_a_chosen_colour_hard_to_read_on_the_light_panel_says_so(self):
        notice = "Hard to read on this panel"
        with Desktop() as d:
            d.write_settings("[general]\ntheme=light\n[colors]\nmemoryFree=#40E0E0\n")
            proc = d.start_meridot(env=pages.A11Y_ENV)
            item = d.find_item(proc.pid)
            window = pages.open_page(d, proc, item, "Settings", "Settings").window
            t = pages.wait_tree(d, proc, lambda t: t.find("label", notice) is not None, 10)
            self.assertIsNotNone(t, "the chosen cyan on the light panel has its notice")
            self.assertEqual(len(t.find_all("label", notice)), 1, "only the chosen colour, not the defaults")
            self.shot_of(d, window, "contrast-settings-notice")
            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=5)


if __name__ == "__main__":
    main()
