"""The popup as the desktop draws it, measured on screenshots and read over
the accessibility bus: buttons with the theme's frame in the light and the
dark theme, pages as high as their content (the CPU page of a machine of four
CPUs, a /proc/stat stand-in, and the About page), also when the page changes
against a bottom panel, and in Arabic a page read from the right: the bars
filled from the right, "CPU: 6.8%" in its own order, the model name and the
CPU count apart."""

import contextlib
import json
import os
import signal
import sys
import threading
import time
import unittest

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

from harness import Desktop, main, pages, popup, wait_until  # noqa: E402

# The share of each stand-in CPU's time that is busy.
LOADS = (0.30, 0.60, 0.05, 0.0)

# Where each character of a label's text is drawn: {name: [(x, width), ...]} for the labels of the
# process's showing windows whose text starts with one of the prefixes given.
CHARACTERS = r"""
import json, sys
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi

pid, prefixes = int(sys.argv[1]), sys.argv[2:]
found = {}

def walk(obj, depth):
    try:
        name = obj.get_name() or ""
        if obj.get_role_name() == "label" and any(name.startswith(p) for p in prefixes):
            text = obj.get_text_iface()
            count = text.get_character_count()
            boxes = [text.get_character_extents(i, Atspi.CoordType.SCREEN) for i in range(count)]
            found[name] = [(b.x, b.width) for b in boxes]
        if depth < 40:
            for i in range(obj.get_child_count()):
                child = obj.get_child_at_index(i)
                if child is not None:
                    walk(child, depth + 1)
    except Exception:  # a widget destroyed while it is read
        pass

root = Atspi.get_desktop(0)
for i in range(root.get_child_count()):
    app = root.get_child_at_index(i)
    if app is not None and app.get_process_id() == pid:
        walk(app, 0)
json.dump(found, sys.stdout)
"""


# The text attributes of the first run of every label of the process whose text starts with one of the
# prefixes given, defaults included: {name: {"family-name": …, "size": points, "scale": …}}.
ATTRIBUTES = r"""
import json, sys
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi

pid, prefixes = int(sys.argv[1]), sys.argv[2:]
found = {}

def walk(obj, depth):
    try:
        name = obj.get_name() or ""
        if obj.get_role_name() == "label" and any(name.startswith(p) for p in prefixes):
            found[name] = dict(obj.get_text_iface().get_attribute_run(0, True)[0])
        if depth < 40:
            for i in range(obj.get_child_count()):
                child = obj.get_child_at_index(i)
                if child is not None:
                    walk(child, depth + 1)
    except Exception:  # a widget destroyed while it is read (the CPU rows are rebuilt every two seconds)
        pass

root = Atspi.get_desktop(0)
for i in range(root.get_child_count()):
    app = root.get_child_at_index(i)
    if app is not None and app.get_process_id() == pid:
        walk(app, 0)
json.dump(found, sys.stdout)
"""

class StatStandIn:
    """A /proc/stat of four CPUs, busy as LOADS says, rewritten in place every half second while it
    runs. Every figure keeps its width, so that a reader never meets a shorter file."""

    def __init__(self, directory):
        self.path = os.path.join(directory, "stat")
        self.ticks = 0
        self.stop = threading.Event()
        self.write()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def text(self):
        def line(name, busy, idle):
            # user nice system idle iowait irq softirq steal guest guest_nice, in clock ticks
            return "%s %012d 000000000000 000000000000 %012d 000000000000 000000000000 000000000000 " \
                   "000000000000 000000000000 000000000000\n" % (name, busy, idle)
        cpus = [(int(self.ticks * 100 * load), int(self.ticks * 100 * (1 - load)) + 1000) for load in LOADS]
        total = line("cpu ", sum(b for b, _ in cpus), sum(i for _, i in cpus))
        rows = "".join(line("cpu%d" % n, busy, idle) for n, (busy, idle) in enumerate(cpus))
        return total + rows + "intr 000000000000\nctxt 000000000000\nbtime 1700000000\nprocesses 000000000001\n" \
            "procs_running 1\nprocs_blocked 0\n"

    def write(self):
        data = self.text().encode()
        mode = os.O_WRONLY | os.O_CREAT
        fd = os.open(self.path, mode, 0o644)
        try:
            os.pwrite(fd, data, 0)  # in place: Meridot keeps the file open and reads it again from its start
        finally:
            os.close(fd)

    def run(self):
        while not self.stop.wait(0.5):
            self.ticks += 1
            self.write()

    def close(self):
        self.stop.set()
        self.thread.join(timeout=5)


def load_pixels(path):
    """(width, height, rgb(x, y)) of a PNG."""
    image = GdkPixbuf.Pixbuf.new_from_file(path)
    data, stride, step = image.get_pixels(), image.get_rowstride(), image.get_n_channels()

    def rgb(x, y):
        at = y * stride + x * step
        return data[at], data[at + 1], data[at + 2]

    return image.get_width(), image.get_height(), rgb


def luminance(rgb):
    def linear(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def saturated(rgb):
    return max(rgb) - min(rgb) > 40


def most_common(colours):
    counts = {}
    for c in colours:
        counts[c] = counts.get(c, 0) + 1
    return max(counts, key=counts.get)


class LookTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop(width=1280, height=800)
        cls.desktop.__enter__()
        cls.stat = StatStandIn(cls.desktop.tmp)
        cls.proc = None

    @classmethod
    def tearDownClass(cls):
        cls.stat.close()
        cls.desktop.__exit__(None, None, None)

    @contextlib.contextmanager
    def running(self, theme="light", language="en", stand_in=True):
        """Meridot on the stand-in machine (or this machine's own CPUs) while the block runs; yields its
        item."""
        d = self.desktop
        d.write_settings("[general]\ntheme=%s\nlanguage=%s\n" % (theme, language))
        binds = {"/proc/stat": self.stat.path} if stand_in else None
        self.proc = d.start_meridot(env=pages.A11Y_ENV, binds=binds)
        try:
            yield d.find_item(self.proc.pid)
        finally:
            if self.proc.poll() is None:
                self.proc.send_signal(signal.SIGTERM)
            self.assertEqual(self.proc.wait(timeout=5), 0)

    def open_cpu_page(self, item):
        d = self.desktop
        window = pages.open_page(d, self.proc, item, "CPU", "CPU").window

        def four_bars(t):
            bars = [i for i in t.find_all("drawing area") if t.nodes[i]["h"] <= 12]
            # The stand-in's counters are whole ticks: 60% busy shows as 59% or 60%.
            return len(bars) == 4 and t.find("label", lambda n: n in ("59%", "60%")) is not None

        t = pages.wait_tree(d, self.proc, four_bars, 15)
        self.assertIsNotNone(t, "the CPU page shows the stand-in's four CPUs, one of them 60% busy")
        time.sleep(0.5)  # painted
        return window, t

    def characters(self, *prefixes):
        out = self.desktop.run([sys.executable, "-c", CHARACTERS, str(self.proc.pid)] + list(prefixes), timeout=60)
        return json.loads(out.stdout or "{}")

    def test_buttons_have_the_themes_frame_in_both_themes(self):
        # A flat button is its text on the page: nothing along its edges differs from the page.
        d = self.desktop
        for theme in ("light", "dark"):
            with self.subTest(theme=theme), self.running(theme) as item:
                window = pages.open_page(d, self.proc, item, "Settings", "Settings").window
                restart = lambda t: t.find("push button", lambda n: n.startswith("Restart in "))
                t = pages.wait_tree(d, self.proc, lambda t: restart(t) is not None)
                self.assertIsNotNone(t, "the Settings page's language button")
                time.sleep(0.3)
                gx, gy, gw, gh = d.window_geometry(window)
                shot = d.screenshot("look-button-%s" % theme, crop=(gx, gy, gw, gh))
                _, _, rgb = load_pixels(shot)
                b = t.nodes[restart(t)]
                x, y, w, h = b["x"] - gx, b["y"] - gy, b["w"], b["h"]
                page = most_common([rgb(x + i, y - 3) for i in range(w)])  # just above the button
                # The button's left edge, down its middle half: its frame (or its own face).
                edge = [rgb(x + i, y + j) for i in range(3) for j in range(h // 4, 3 * h // 4)]
                best = max(contrast(c, page) for c in edge)
                self.assertGreaterEqual(best, 1.2, "%s: the button's edge is the page's colour %s" % (theme, page))

    def test_cpu_page_of_four_cpus_is_as_high_as_its_content(self):
        d = self.desktop
        with self.running() as item:
            window, t = self.open_cpu_page(item)
            gx, gy, gw, gh = d.window_geometry(window)
            shot = d.screenshot("look-cpu-4", crop=(gx, gy, gw, gh))
        self.assertLessEqual(gy + gh, 800, "on a 1280x800 screen")
        width, height, rgb = load_pixels(shot)
        # The page's part of the window, from the bars' left edge on; its colour where nothing is drawn (the
        # middle of the window, under the last row, and just above the usage figure).
        usage = t.nodes[t.find("label", lambda n: n.startswith("CPU: "))]
        bars = [t.nodes[i] for i in t.find_all("drawing area") if t.nodes[i]["h"] <= 12]
        left = min(n["x"] for n in bars) - gx
        page = most_common([rgb(x, height // 2) for x in range(left, width - 8)] +
                           [rgb(x, usage["y"] - gy - 2) for x in range(left, width - 8)])
        drawn = [y for y in range(8, height - 8)
                 if any(contrast(rgb(x, y), page) > 1.1 for x in range(left, width - 8, 2))]
        # The page list beside it may be the taller of the two.
        buttons = [t.nodes[i] for i in t.find_all("radio button")]
        self.assertTrue(buttons, "the page list")
        lowest = max(max(drawn), max(n["y"] + n["h"] for n in buttons) - gy)
        band = height - 8 - lowest
        self.assertLess(band, 30, "%d empty pixels under the page and the page list" % band)

    def test_pages_change_height_against_a_bottom_panel(self):
        with Desktop(panel_edge="bottom", width=1280, height=800) as d:
            d.write_settings("[general]\ntheme=light\n")
            proc = d.start_meridot(binds={"/proc/stat": self.stat.path})
            try:
                item = d.find_item(proc.pid)
                window = pages.open_page(d, proc, item, "CPU", pointer=d.item_position()).window
                time.sleep(0.5)
                foot = d.work_area()[1] + d.work_area()[3]
                heights = {}
                # Alt+8: Settings (600 pixels), Alt+7: About (its natural height), Alt+1: CPU again.
                for key, page in (("alt+8", "settings"), ("alt+7", "about"), ("alt+1", "cpu")):
                    with self.subTest(page=page):
                        pages.press(d, key)
                        time.sleep(0.6)
                        x, y, w, h = d.window_geometry(window)
                        self.assertEqual(y + h, foot, "%s: its foot on the panel's top edge" % page)
                        heights[page] = h
                d.screenshot("look-bottom-panel-cpu", crop=d.window_geometry(window))
                self.assertEqual(heights["settings"], 600)
                self.assertLess(heights["about"], 560, "About keeps its own height after Settings")
                self.assertLess(heights["cpu"], 450, "four CPUs need no more")
            finally:
                proc.send_signal(signal.SIGTERM)
                proc.wait(timeout=5)

    def test_every_page_fits_the_screen_in_six_languages(self):
        # Theme buttons and figures at the interface font's size make pages higher than they were; on this
        # machine's own CPUs (the more, the higher the CPU page) each must still lie wholly on the screen.
        d = self.desktop
        for language in ("en", "de", "fi", "ru", "ar", "ja"):
            with self.subTest(language=language), self.running(language=language, stand_in=False) as item:
                for label in pages.page_titles(d, item):
                    with self.subTest(page=label):
                        window = pages.open_page(d, self.proc, item, label, pointer=(1270, 13)).window
                        time.sleep(0.8)  # the first update and the resize that follows it
                        x, y, w, h = d.window_geometry(window)
                        self.assertTrue(0 <= x and x + w <= 1280 and 0 <= y and y + h <= 800,
                                        "%s %s: %r" % (language, label, (x, y, w, h)))
                        if label == "CPU":
                            popup.popup_screenshot(d, self.proc.pid, "look-fit-%s-cpu" % language)

    def fill_side(self, shot, geometry, bar):
        """Where the fill of the bar lies: the mean x of its saturated pixels over the bar's width (0 left,
        1 right); None for a bar without fill to speak of."""
        _, _, rgb = load_pixels(shot)
        x0, y0 = bar["x"] - geometry[0], bar["y"] - geometry[1]
        xs = [x for x in range(bar["w"]) for y in range(bar["h"]) if saturated(rgb(x0 + x, y0 + y))]
        return sum(xs) / len(xs) / bar["w"] if len(xs) > 20 else None

    def test_right_to_left_page_reads_from_the_right(self):
        d = self.desktop
        for language in ("en", "ar"):
            with self.subTest(language=language), self.running(language=language) as item:
                window, t = self.open_cpu_page(item)
                geometry = d.window_geometry(window)
                shot = d.screenshot("look-cpu-%s" % language, crop=geometry)
                bars = sorted((t.nodes[i] for i in t.find_all("drawing area") if t.nodes[i]["h"] <= 12),
                              key=lambda n: n["y"])
                side = self.fill_side(shot, geometry, bars[1])  # the second CPU, 60% busy
                self.assertIsNotNone(side, "the busy CPU's bar has a fill")
                if language == "ar":
                    self.assertGreater(side, 0.6, "filled from the right")
                else:
                    self.assertLess(side, 0.4, "filled from the left")

                with open("/proc/cpuinfo") as f:
                    model = next(line.split(":", 1)[1].strip() for line in f if line.startswith("model name"))
                cores = "4 أنوية" if language == "ar" else "4 Cores"
                drawn = self.characters("CPU: ", model[:8], cores)
                usage = next(v for k, v in drawn.items() if k.startswith("CPU: "))
                self.assertLess(usage[0][0], usage[-1][0], "CPU: before its figure, whatever the language")
                name = next(v for k, v in drawn.items() if k.startswith(model[:8]))
                count = drawn.get(cores)
                self.assertIsNotNone(count, drawn.keys())
                name_span = (min(x for x, _ in name), max(x + w for x, w in name))
                count_span = (min(x for x, _ in count), max(x + w for x, w in count))
                gap = (name_span[0] - count_span[1]) if language == "ar" else (count_span[0] - name_span[1])
                self.assertGreaterEqual(gap, 8, "the model name at the start of the line, the CPU count apart: "
                                        "%r %r" % (name_span, count_span))
                popup.popup_screenshot(d, self.proc.pid, "look-cpu-%s-page" % language)


class InterfaceFontTest(unittest.TestCase):
    """The desktop's interface font as a desktop sets it, over XSETTINGS (xfsettingsd, from the Xfce
    settings channel), and changed while Meridot runs."""

    def fonts(self, d, proc, prefixes):
        """{text: (family, size in points)} of the labels whose text starts with one of the prefixes."""
        out = d.run([sys.executable, "-c", ATTRIBUTES, str(proc.pid)] + list(prefixes), timeout=60)
        found = json.loads(out.stdout or "{}")
        return {name: (a.get("family-name"), float(a.get("size", 0)) * float(a.get("scale", 1)))
                for name, a in found.items()}

    def set_font(self, d, font):
        d.run(["xfconf-query", "-c", "xsettings", "-p", "/Gtk/FontName", "-n", "-t", "string", "-s", font])

    def test_figures_take_the_interface_font_and_follow_its_change(self):
        with Desktop(width=1280, height=800) as d:
            self.set_font(d, "Sans 14")
            d.spawn("xfsettingsd", ["xfsettingsd", "--no-daemon", "--replace"])
            d.write_settings("[general]\ntheme=light\n")
            proc = d.start_meridot(env=pages.A11Y_ENV)
            try:
                item = d.find_item(proc.pid)
                window = pages.open_page(d, proc, item, "CPU", "CPU").window
                heights = []
                for font, size in (("Sans 14", 14), ("Sans 11", 11)):
                    with self.subTest(font=font):
                        self.set_font(d, font)

                        def figures(t):
                            return (t.find("label", lambda n: n.startswith("CPU: ")) is not None and
                                    t.find("label", lambda n: n.endswith("%") and n[0].isdigit()) is not None)

                        self.assertTrue(pages.wait_tree(d, proc, figures), "the CPU page's figures")
                        # The usage figure, built once, and the CPUs' numbers and shares, built anew.
                        got = {}

                        def settled():
                            got.clear()
                            got.update(self.fonts(d, proc, ["CPU: "] + [str(digit) for digit in range(10)]))
                            shares = [v for k, v in got.items() if k.endswith("%") and not k.startswith("CPU")]
                            return got and all(abs(s - size) < 0.5 for _, s in got.values()) and shares

                        wait_until(settled, 10, 0.5)
                        self.assertTrue(got)
                        for text, (family, points) in got.items():
                            self.assertEqual(family, "Sans", "%r: the interface font's family" % text)
                            self.assertAlmostEqual(points, size, delta=0.5, msg="%r at %s" % (text, font))
                        if heights:  # fitted to the page again
                            wait_until(lambda: d.window_geometry(window)[3] < heights[0] - 40, 5)
                        heights.append(d.window_geometry(window)[3])
                popup.popup_screenshot(d, proc.pid, "look-font-sans11")
                # The smaller font's page is lower, and so is the open popup: no empty band under it.
                self.assertLess(heights[1], heights[0] - 40, heights)
            finally:
                proc.send_signal(signal.SIGTERM)
                proc.wait(timeout=5)


if __name__ == "__main__":
    main()
