"""The label in the panels of other desktops: the Xfce status tray, LXQt, KDE
Plasma, GNOME Shell with the AppIndicator extension, MATE's notification area
and its Indicator Applet, and Cinnamon, each started for real.

For each host: a screenshot of the panel without Meridot and with it; the
item is found as what changed; it must be a filled square picture in hosts
that draw icons and carry the figures as text in GNOME's top bar; it must
keep changing while a busy child moves the CPU figure (so the host does not
hold on to an old picture); and its menu must open from a click on the item
and an entry must open the popup.

With the graphs on: the wide picture with the CPU and network graphs in the
Xfce panel's indicator plugin, and the square with the CPU graph in the Xfce
status tray, each following a load on every CPU.
"""

import os
import shutil
import signal
import time
import unittest

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

from harness import Desktop, hosts, main, popup, processes, sway, wait_until  # noqa: E402
from harness.session import HOST_SERVICE  # noqa: E402


class Picture:
    """The pixels of a screenshot, as (r, g, b) per point."""

    def __init__(self, path):
        pixbuf = GdkPixbuf.Pixbuf.new_from_file(path)
        self.width, self.height = pixbuf.get_width(), pixbuf.get_height()
        self.channels, self.stride = pixbuf.get_n_channels(), pixbuf.get_rowstride()
        self.data = pixbuf.get_pixels()

    def at(self, x, y):
        i = y * self.stride + x * self.channels
        return self.data[i], self.data[i + 1], self.data[i + 2]


def changed_columns(before, after, threshold=40):
    """The columns in which any pixel differs clearly between two pictures of one size."""
    columns = []
    for x in range(before.width):
        for y in range(before.height):
            a, b = before.at(x, y), after.at(x, y)
            if sum(abs(p - q) for p, q in zip(a, b)) > threshold:
                columns.append(x)
                break
    return columns


def clusters(columns, gap=16):
    """Runs of columns with gaps of at most `gap`, as (first, last)."""
    runs = []
    for x in columns:
        if runs and x - runs[-1][1] <= gap:
            runs[-1][1] = x
        else:
            runs.append([x, x])
    return [tuple(r) for r in runs]


def changed_rows(before, after, x0, x1, threshold=40):
    rows = [y for y in range(before.height)
            if any(sum(abs(p - q) for p, q in zip(before.at(x, y), after.at(x, y))) > threshold
                   for x in range(x0, x1 + 1))]
    return (rows[0], rows[-1]) if rows else None


def is_cpu_colour(rgb):
    """The default CPU colour, #FF6EB4, or the darker shade of it drawn on a light panel, also where its edges
    are blended into the panel: red well above green, blue above green, red above blue."""
    r, g, b = rgb
    return r - g > 70 and b - g > 30 and r > b


def differs(a, b, threshold=60):
    return sum(abs(p - q) for p, q in zip(a, b)) > threshold


def row_backgrounds(picture):
    """The most common colour of each row: the panel's background, or its border line."""
    backgrounds = []
    for y in range(picture.height):
        counts = {}
        for x in range(0, picture.width, 3):
            rgb = picture.at(x, y)
            counts[rgb] = counts.get(rgb, 0) + 1
        backgrounds.append(max(counts, key=counts.get))
    return backgrounds


def inked_column(picture, x, backgrounds):
    return 0 <= x < picture.width and any(differs(picture.at(x, y), backgrounds[y]) for y in range(picture.height))


def menu_box(plain, menu, panel, threshold=60):
    """(x0, y0, x1, y1) of what appeared outside the panel between two screenshots, or None."""
    px, py, pw, ph = panel
    xs, ys = [], []
    for y in range(0, plain.height, 2):
        if py <= y < py + ph:
            continue
        for x in range(0, plain.width, 2):
            if sum(abs(p - q) for p, q in zip(plain.at(x, y), menu.at(x, y))) > threshold:
                xs.append(x)
                ys.append(y)
    if len(xs) < 50:
        return None
    return min(xs), min(ys), max(xs), max(ys)


def tray_icons(d, pid):
    """The process's windows that embed themselves in an old-style (XEmbed) tray."""
    return [w for w in d.run(["xdotool", "search", "--pid", str(pid)], check=False).stdout.split()
            if "_XEMBED_INFO(" in d.run(["xprop", "-id", w, "_XEMBED_INFO"], check=False).stdout]


class HostTest:
    """The checks, the same in every host; `host` is the HostDesktop class."""

    host = None

    def test_figures_shown_and_followed_and_the_menu_works(self):
        name = self.host.name if self.host.__name__ == "host" else self.host.__name__.replace("Desktop", "").lower()
        with self.host() as d:
            time.sleep(1)
            without = d.panel_screenshot("host-%s-without" % name)
            proc = d.start_meridot()
            item = d.find_item(proc.pid)
            # The presentation follows the host: a fresh picture name on every change where the host
            # keeps pictures by name, the two alternating names for the wide picture, pixels on the item
            # where the host reads them.
            self.assertTrue(wait_until(lambda: self.expected_name(d.item_property(item, "IconName")), 10),
                            "not the presentation for this host: %r" % d.item_property(item, "IconName"))
            time.sleep(2.5)
            with_path = d.panel_screenshot("host-%s-with" % name)
            x0, x1, rows = self.find_item(Picture(without), Picture(with_path))
            width, height = x1 - x0 + 1, rows[1] - rows[0] + 1
            self.check_item_shape(d, item, width, height)

            # The figures keep changing: busy, then idle again; the item's pixels differ.
            # Every CPU of a small machine busy (at most four).
            children = [processes.busy_child("mdt-host-busy", 60) for _ in range(max(1, min(os.cpu_count(), 4)))]
            try:
                time.sleep(2.5)
                busy_load = load_over(4)
                busy_path = d.panel_screenshot("host-%s-busy" % name)
            finally:
                for child in children:
                    processes.end_child(child)
            time.sleep(2.5)
            idle_load = load_over(4)
            idle_path = d.panel_screenshot("host-%s-idle" % name)
            busy, idle = Picture(busy_path), Picture(idle_path)
            icon_x1 = self.icon_columns(x0, x1)
            # Where other work keeps the whole machine busy, our load moves the figure by nothing.
            if abs(busy_load - idle_load) >= 0.1:
                self.assertTrue(changed_columns(self.crop(busy, x0, icon_x1), self.crop(idle, x0, icon_x1)),
                                "the picture in the panel did not follow the CPU figure (%d %% busy, then %d %%)"
                                % (round(busy_load * 100), round(idle_load * 100)))

            # The menu opens from the item, and its first entry ("CPU") opens the popup.
            px, py, pw, ph = d.panel_rect()
            cx, cy = px + (x0 + icon_x1) // 2, py + (rows[0] + rows[1]) // 2
            plain = Picture(d.screenshot("host-%s-before-menu" % name))
            # Straight to the click: a pointer resting on the item brings the host's tooltip, which some
            # hosts leave standing over the menu's first entries.
            d.click(cx, cy, self.host.menu_button)
            time.sleep(1.5)
            menu = Picture(d.screenshot("host-%s-menu" % name))
            box = menu_box(plain, menu, (px, py, pw, ph))
            self.assertTrue(box, "no menu opened from the item")
            mx0, my0, mx1, my1 = box
            # A menu that opens over the panel (waybar's) begins above the box: where its left half ends
            # differing (the item, at its right, changes by itself).
            while self.host.menu_over_panel and my0 > 0 and any(differs(plain.at(x, my0 - 1), menu.at(x, my0 - 1))
                                  for x in range(mx0 + 4, (mx0 + mx1) // 2, 2)):
                my0 -= 1
            # The first entry is the menu's top one, above a bottom panel too.
            entry_y = my0 + 14
            d.move_pointer((mx0 + mx1) // 2, entry_y)
            time.sleep(0.3)
            d.click((mx0 + mx1) // 2, entry_y)
            window = wait_until(lambda: popup.popup_window(d, proc.pid), 10, 0.2)
            time.sleep(1)  # the host's menu fades out
            d.screenshot("host-%s-popup" % name)
            self.assertTrue(window, "the menu's CPU entry did not open the popup")
            self.check_texts(d.item_property(item, "Title"), d.item_property(item, "IconAccessibleDesc"))
            self.check_popup(d, proc, item, window, (px + x0, py + rows[0], px + icon_x1, py + rows[1]))

            # The host restarts (a panel that crashed, or that the user restarted): the item comes back
            # by itself, with its figures, and Meridot is the same process.
            d.key("Escape")
            d.restart_host()
            item = wait_until(lambda: d.find_item(proc.pid), 20)
            self.assertTrue(item, "the item did not come back after the host restarted")
            # A panel that comes back on a loaded machine may take a few seconds to draw its items.
            def shown():
                try:
                    return self.find_item(Picture(without), Picture(d.panel_screenshot("host-%s-restarted" % name)))
                except AssertionError:
                    return None
            time.sleep(2.5)
            wait_until(shown, 20, 1.0)
            x0, x1, rows = self.find_item(Picture(without), Picture(d.panel_screenshot("host-%s-restarted" % name)))
            self.check_item_shape(d, item, x1 - x0 + 1, rows[1] - rows[0] + 1)
            self.assertIsNone(proc.poll(), "Meridot ended with the host")
            # Nor does an old-style tray icon of the toolkit's stand in for the item while the host is away and
            # stay beside it afterwards (trays that take both showed it as a second, missing-image icon).
            self.assertEqual(tray_icons(d, proc.pid), [], "a tray icon of Meridot's beside the item")
            # Only the pictures of the presentation shown stay on disk: a wide pair drawn while the host was
            # away used to stay beside the fresh pair.
            directory = d.item_property(item, "IconThemePath")
            pictures = lambda: sorted(n[:-4] for n in os.listdir(directory) if n.startswith("Meridot_") and
                                      n.endswith(".png"))
            self.assertTrue(wait_until(lambda: len(pictures()) <= 2 and all(map(self.expected_name, pictures())), 6),
                            "pictures of another presentation left: %r" % pictures())

    def find_item(self, before, after):
        """(x0, x1, (top, bottom)) of the item in the panel, found by the CPU figure's colour: in hosts that
        sort their icons, the others move aside when the item comes, so a plain difference shows them too."""
        pink = [x for x in range(after.width) if any(is_cpu_colour(after.at(x, y)) for y in range(after.height))]
        self.assertTrue(pink, "the CPU figure is nowhere in the panel")
        runs = clusters(pink, 8)  # the digits of one figure stand a few pixels apart
        self.assertEqual(len(runs), 1, "the CPU figure seen in several places: %r" % runs)
        p0, p1 = runs[0]
        background = row_backgrounds(after)
        x0, x1 = p0, p1
        # The whole picture: every column next to the digits that carries ink, up to an icon's width.
        # (the bars stand one pixel apart)
        while x0 > p0 - 12 and any(inked_column(after, x0 - k, background) for k in (1, 2)):
            x0 -= 1
        while x1 < p0 + 40 and any(inked_column(after, x1 + k, background) for k in (1, 2)):
            x1 += 1
        inked = [y for y in range(after.height)
                 if any(differs(after.at(x, y), background[y]) for x in range(x0, x1 + 1))]
        return x0, x1, (inked[0], inked[-1])

    @staticmethod
    def crop(picture, x0, x1):
        class View:
            width, height = x1 - x0 + 1, picture.height

            def at(self, x, y):
                return picture.at(x0 + x, y)
        return View()

    def icon_columns(self, x0, x1):
        return x1

    def check_popup(self, d, proc, item, window, item_box):
        """Where the popup opened from the item's menu stands, and how it closes; item_box is the item's
        (x0, y0, x1, y1) on the screen."""

    def expected_name(self, name):
        return fresh_name(name)

    def check_texts(self, title, description):
        self.assertIn("CPU", title, "the title (the tooltip in these hosts) carries the figures")
        self.assertIn("CPU", description, "the figures as text for screen readers")

    def check_item_shape(self, d, item, width, height):
        # A square filled by the picture, not a thin line.
        self.assertGreaterEqual(height, 14, "the item is a thin line (%dx%d)" % (width, height))
        self.assertGreaterEqual(width, 14, "the item is a thin line (%dx%d)" % (width, height))
        self.assertLessEqual(width, 40, "wider than an icon: %dx%d" % (width, height))


def item_by_difference(test, before, after):
    """The item as the widest run of changed columns, where it is the panel's only item; the clock may tick
    in between, and words of label text stand ~11 px apart."""
    runs = clusters(changed_columns(before, after))
    test.assertTrue(runs, "nothing of the item is seen in the panel")
    x0, x1 = max(runs, key=lambda r: r[1] - r[0])
    return x0, x1, changed_rows(before, after, x0, x1)


def needs(*programs):
    missing = [p for p in programs if not shutil.which(p)]
    return unittest.skipIf(missing, "not installed: " + " ".join(missing))


@needs("xfce4-panel")
class AyatanaTest(HostTest, unittest.TestCase):
    """The Xfce panel with the indicator plugin and the Ayatana host: the wide picture, rewritten in place."""

    class host(hosts.HostDesktop):
        name = "ayatana"
        host_processes = ("indicator-host",)  # the host service, which owns the watcher
        start_host = Desktop.start_host
        start_window_manager = Desktop.start_window_manager

        def panel_rect(self):
            return self.window_geometry(self.panel_window())

    def expected_name(self, name):
        return name in ("Meridot_a", "Meridot_b")

    def check_texts(self, title, description):
        # Steady texts: the host shows the description as a tooltip over the picture, and one that changed
        # on every tick would keep clicks from opening the menu.
        self.assertEqual((title, description), ("Meridot", "Meridot"))

    def find_item(self, before, after):
        return item_by_difference(self, before, after)

    def check_item_shape(self, d, item, width, height):
        self.assertGreaterEqual(width, 200, "not the whole wide picture (%dx%d)" % (width, height))


class PixmapHost:
    """Hosts handed the square picture as pixels on the item: no icon name, no file on disk."""

    def expected_name(self, name):
        return name == ""

    def check_texts(self, title, description):
        # The description stays empty: a changing one would make the host read the picture again on every
        # tick. GNOME names the item by its title then.
        self.assertIn("CPU", title, "the title (the tooltip in these hosts) carries the figures")
        self.assertEqual(description, "")

    def check_item_shape(self, d, item, width, height):
        super().check_item_shape(d, item, width, height)
        pixmap = d.item_property(item, "IconPixmap")
        self.assertEqual(len(pixmap), 1, "one picture on the item")
        w, h, data = pixmap[0]
        self.assertEqual((w * h * 4, w), (len(data), h), "a square of whole ARGB pixels")
        self.assertTrue(any(data[0::4]), "a picture with nothing drawn in it")


@needs("xfce4-panel")
class XfceTrayTest(HostTest, unittest.TestCase):
    host = hosts.XfceTrayDesktop


@needs("lxqt-panel", "openbox")
class LxqtTest(PixmapHost, HostTest, unittest.TestCase):
    host = hosts.LxqtDesktop


@needs("plasmashell", "kwin_x11", "kded5")
class KdeTest(PixmapHost, HostTest, unittest.TestCase):
    host = hosts.KdeDesktop


@needs("gnome-shell")
class GnomeTest(PixmapHost, HostTest, unittest.TestCase):
    host = hosts.GnomeDesktop

    def icon_columns(self, x0, x1):
        return x0 + 20  # the icon stands left of the label text

    def find_item(self, before, after):
        return item_by_difference(self, before, after)

    def check_item_shape(self, d, item, width, height):
        # The top bar shows the figures as text: far wider than the extension's placeholder (~16 px).
        self.assertGreaterEqual(width, 120, "no label text beside the icon (%d px)" % width)
        self.assertIn("CPU", d.item_property(item, "XAyatanaLabel"))
        PixmapHost.check_item_shape(self, d, item, 20, 20)


@unittest.skipIf(sway.have_sway(), sway.have_sway() or "")
class SwayTest(HostTest, unittest.TestCase):
    """sway with waybar's tray; the popup is a floating XWayland window, which sway would centre."""

    host = sway.SwayDesktop

    def find_item(self, before, after):
        # waybar's own style gives its tray a background of its own (a blue), which the item stands on: the
        # item is found in the tray's columns, the run at the bar's right end in the colour of its last one.
        tray = after.width - 1
        while tray > 0 and not differs(after.at(tray - 1, 1), after.at(after.width - 1, 1), 20):
            tray -= 1
        x0, x1, rows = HostTest.find_item(self, self.crop(before, tray, before.width - 1),
                                          self.crop(after, tray, after.width - 1))
        return tray + x0, tray + x1, rows

    def check_popup(self, d, proc, item, window, item_box):
        x, y, w, h = d.window_geometry(window)
        self.assertEqual(y, sway.BAR_HEIGHT, "not right under the bar: %r" % ((x, y, w, h),))
        self.assertEqual(x + w, d.width - popup.EDGE_GAP, "not at the bar's right end, where the tray is")
        self.assertTrue(x <= item_box[0] and item_box[2] <= x + w, "not under the item at %r" % (item_box,))
        # Floating, without the title bar and border sway gives a floating window by default.
        node = d.window_node(window)
        self.assertIsNotNone(node, "sway does not know the popup's window")
        self.assertEqual((node["type"], node["border"]), ("floating_con", "none"))
        self.assertEqual(tuple(node["rect"][k] for k in ("x", "y", "width", "height")), (x, y, w, h),
                         "sway's frame is not the window's")
        # Escape closes it; so does a click on the empty workspace, and one on the item (which opens the
        # item's menu). A click on the bar beside it reaches no X client and changes no focus: it stays.
        d.key("Escape")
        self.assertTrue(popup.wait_popup_closed(d, proc.pid), "still open after Escape")
        item_spot = ((item_box[0] + item_box[2]) // 2, (item_box[1] + item_box[3]) // 2)
        for what, spot in (("the empty workspace", (200, 500)), ("the item", item_spot)):
            d.click_menu(item, "CPU")
            self.assertTrue(wait_until(lambda: popup.popup_window(d, proc.pid), 10, 0.2), "no popup after 'CPU'")
            time.sleep(0.5)
            d.click(*spot)
            if not popup.wait_popup_closed(d, proc.pid):
                d.screenshot("host-sway-open-after-click")
                self.fail("still open after a click on " + what)
        d.screenshot("host-sway-closed")
        d.key("Escape")  # the item's menu


def check_popup_at_item(test, d, proc, window, item_box, panel_at_top):
    """The popup opened from the item's menu stands over or under the item, right beside the panel."""
    x, y, w, h = d.window_geometry(window)
    centre = (item_box[0] + item_box[2]) // 2
    test.assertTrue(x <= centre <= x + w, "the popup %r is not at the item %r" % ((x, y, w, h), item_box))
    px, py, pw, ph = d.panel_rect()
    if panel_at_top:
        test.assertTrue(py + ph <= y <= py + ph + 12, "not right under the panel: %r" % ((x, y, w, h),))
    else:
        test.assertTrue(py - 12 <= y + h <= py, "not right above the panel: %r" % ((x, y, w, h),))
    d.key("Escape")
    test.assertTrue(popup.wait_popup_closed(d, proc.pid), "the popup stayed after Escape")


@needs("mate-panel", "marco", "mate-settings-daemon")
class MateTest(PixmapHost, HostTest, unittest.TestCase):
    """MATE's default top panel, its notification area the host: the square picture at the panel's icon size
    (the wide one shrank to a line two pixels high), as pixels on the item."""

    host = hosts.MateDesktop

    def check_popup(self, d, proc, item, window, item_box):
        check_popup_at_item(self, d, proc, window, item_box, panel_at_top=True)


@needs("mate-panel", "marco", "mate-settings-daemon")
class MateIndicatorTest(AyatanaTest):
    """MATE's panel with the Indicator Applet and the Ayatana host: the wide picture, as in Xfce's plugin."""

    host = hosts.MateIndicatorDesktop


@needs("cinnamon")
class CinnamonTest(PixmapHost, HostTest, unittest.TestCase):
    """Cinnamon's bottom panel, xapp-sn-watcher the watcher: the square picture at the panel's icon size, drawn
    for its dark panel, as pixels on the item."""

    host = hosts.CinnamonDesktop

    def check_popup(self, d, proc, item, window, item_box):
        check_popup_at_item(self, d, proc, window, item_box, panel_at_top=False)


def fresh_name(name):
    return name.startswith("Meridot_") and name[8:].isdigit()


def is_graph_ink(picture, x, y):
    """The CPU colour's line or its light fill below it (the line along the top edge of a graph at 100 %
    is blended with the track, so the fill is what is sure to be there)."""
    r, g, b = picture.at(x, y)
    return r - g > 20 and b - g > 8 and r > b


def newest_graph_height(picture, x0, x1, top, bottom, ink=None):
    """(column, height) of the rightmost column in x0..x1 that holds the graph's ink within rows top..bottom,
    the height counted from `bottom` up to its highest such pixel; (None, 0) where there is none. A graph
    drawn oldest to newest from the left: its newest point and how high it stands."""
    for x in range(x1, x0 - 1, -1):
        inked = [y for y in range(top, bottom + 1) if (ink or is_graph_ink)(picture, x, y)]
        if inked:
            return x, bottom - inked[0] + 1
    return None, 0


def cpu_times():
    """(busy, total) jiffies of all CPUs together, from the kernel's first line of /proc/stat."""
    with open("/proc/stat") as f:
        fields = [int(v) for v in f.readline().split()[1:]]
    idle = fields[3] + (fields[4] if len(fields) > 4 else 0)
    total = sum(fields[:8])
    return total - idle, total


def busy_share(start, end):
    return (end[0] - start[0]) / max(1, end[1] - start[1])


def load_over(seconds):
    """The machine's busy share over the next `seconds`, as the kernel counts it."""
    start = cpu_times()
    time.sleep(seconds)
    return busy_share(start, cpu_times())


def is_bar_colour(rgb):
    """A CPU bar's colour by load (cyan, green, blue, yellow, purple, orange): saturated, and not the CPU
    colour."""
    return max(rgb) - min(rgb) > 90 and not is_cpu_colour(rgb)


@needs("xfce4-panel")
class GraphItemTest(unittest.TestCase):
    """The graph items in real hosts: the wide picture with the CPU and network graphs in the Xfce panel's
    indicator plugin (Ayatana host), and the square with the CPU graph in place of the bars in the Xfce
    status tray. Each graph must be shown, and must rise while every CPU is busy and fall again after."""

    def run_load(self, d, name):
        """Screenshots of the panel: after a few ticks, with every CPU busy for three ticks, and three ticks
        after the load ended."""
        time.sleep(4.5)
        before = Picture(d.panel_screenshot("host-graph-%s-before" % name))
        children = [processes.busy_child("mdt-graph-busy", 60) for _ in range(os.cpu_count())]
        try:
            time.sleep(6.5)
            busy = Picture(d.panel_screenshot("host-graph-%s-busy" % name))
        finally:
            for child in children:
                processes.end_child(child)
        time.sleep(2)
        # How busy the machine really was over the ticks the idle picture shows: other work on it (the
        # other tests of a parallel run) may keep every CPU busy after our load has ended.
        self.idle_load = load_over(4.5)
        return before, busy, Picture(d.panel_screenshot("host-graph-%s-idle" % name))

    def check_follows(self, shots, area, ink=None):
        """The graph in columns area[0]..area[1], rows area[2]..area[3] of each shot: its newest point high
        while busy and low again after, and one column further on the right with every tick until the graph
        reaches the left end of its slot."""
        before, busy, idle = shots
        x0, x1, top, bottom = area
        height = bottom - top + 1
        _, busy_height = newest_graph_height(busy, x0, x1, top, bottom, ink)
        _, idle_height = newest_graph_height(idle, x0, x1, top, bottom, ink)
        self.assertGreaterEqual(busy_height, 0.6 * height, "the graph did not rise with every CPU busy")
        if self.idle_load < 0.5:
            self.assertLess(idle_height, busy_height, "the graph did not fall after the load ended (the machine "
                            "was %d %% busy)" % round(self.idle_load * 100))
        oldest = lambda p: next((x for x in range(x0, x1 + 1)
                                 if any((ink or is_graph_ink)(p, x, y) for y in range(top, bottom + 1))), None)
        # (Before the load an idle CPU may have drawn nothing at all: a graph of 0 % is empty.)
        self.assertIsNotNone(oldest(busy), "no graph under the load")
        self.assertLess(oldest(idle), oldest(busy), "the graph did not move along: %r, %r" % (oldest(busy),
                                                                                              oldest(idle)))

    def test_the_wide_picture_shows_both_graphs_and_they_follow_the_load(self):
        with Desktop() as d:
            # Listed first, the graphs stand at the picture's left, apart from the CPU figure (also pink);
            # the other displays follow in their usual order.
            d.write_settings("[general]\ntheme=light\n\n[items]\ncpuGraph=true\nnetworkGraph=true\n")
            time.sleep(1)
            without = Picture(d.panel_screenshot("host-graph-ayatana-without"))
            proc = d.start_meridot()
            item = d.find_item(proc.pid)
            self.assertTrue(wait_until(lambda: d.item_property(item, "IconName") in ("Meridot_a", "Meridot_b"), 10))
            shots = self.run_load(d, "ayatana")
            name = d.item_property(item, "IconName")
            picture = GdkPixbuf.Pixbuf.new_from_file(os.path.join(d.item_property(item, "IconThemePath"),
                                                                  name + ".png"))
            # The picture stands whole and unscaled at the panel's right end, where the plugin puts its
            # items: what changed spans nearly its width (the gaps between its parts are wider than words
            # here, so no run of changed columns is the item). Its left edge is found from its width, as
            # the CPU graph's oldest columns are still empty.
            changed = changed_columns(without, shots[2])
            self.assertTrue(changed, "nothing of the item is seen in the panel")
            x1 = changed[-1]
            x0 = min(x for x in changed if x > x1 - picture.get_width())
            rows = changed_rows(without, shots[2], x0, x1)
            self.assertEqual(picture.get_height(), without.height, "the picture is not of the panel's height")
            self.assertGreaterEqual(x1 - x0 + 1, picture.get_width() - 40, "not the whole picture in the panel")
            left = x1 + 1 - picture.get_width()
            # The CPU graph's 40 columns come first, then the network graph's: upload up from its middle and
            # download down from it, a line there while the link is idle.
            network = [x for x in range(left + 40, left + 100) if inked_column(shots[2], x, row_backgrounds(without))]
            self.assertTrue(network, "nothing of the network graph beside the CPU graph")
            # (a column or two of slack: the picture's faint last column may not count as changed)
            # On the panel itself, an idle CPU's line lies along the graph's foot, half of it blended into the
            # panel: whatever differs from the panel there is the graph's.
            on_panel = lambda p, x, y: (is_graph_ink(p, x, y) or
                                        sum(abs(a - b) for a, b in zip(p.at(x, y), without.at(x, y))) > 60)
            self.check_follows(shots, (left - 2, left + 41, rows[0], rows[1]), on_panel)
            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=5)

    def test_the_square_shows_the_cpu_graph_in_place_of_the_bars(self):
        with hosts.XfceTrayDesktop() as d:
            d.write_settings("[general]\ntheme=light\nsquareShows=cpuGraph\n")
            time.sleep(1)
            without = Picture(d.panel_screenshot("host-graph-xfcetray-without"))
            proc = d.start_meridot()
            item = d.find_item(proc.pid)
            self.assertTrue(wait_until(lambda: fresh_name(d.item_property(item, "IconName")), 10))
            shots = self.run_load(d, "xfcetray")
            x0, x1, rows = HostTest.find_item(self, without, shots[1])
            size = rows[1] - rows[0] + 1
            # The digits take the upper half; the graph the rows below them, left of the memory bar at
            # the right edge (a seventh of the side, and a gap).
            lower = rows[0] + size * 11 // 20 + 1
            graph_right = x1 - max(2, size // 7) - 1
            for shot in shots:
                bars = [(x, y) for x in range(x0, graph_right + 1) for y in range(lower, rows[1] + 1)
                        if is_bar_colour(shot.at(x, y))]
                self.assertEqual(bars, [], "CPU bars in the square, not the graph")
            self.check_follows(shots, (x0, graph_right, lower, rows[1]))
            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=5)


@needs("xfce4-panel")
class ScaledTrayTest(unittest.TestCase):
    """With GDK_SCALE=2 the status tray draws an item's picture pixel for pixel in device pixels: a
    picture drawn for logical pixels came out half the size of the tray's slot. It is drawn for the
    device pixels: twice the size, and the figure on the screen twice as tall as at scale 1."""

    def shown(self, scale):
        """(the picture's size in pixels, the CPU figure's height on the screen in pixels)."""
        with hosts.XfceTrayDesktop(env={"GDK_SCALE": str(scale)}) as d:
            proc = d.start_meridot()
            item = d.find_item(proc.pid)
            self.assertTrue(wait_until(lambda: fresh_name(d.item_property(item, "IconName")), 10))
            time.sleep(2.5)
            name = d.item_property(item, "IconName")
            picture = GdkPixbuf.Pixbuf.new_from_file(os.path.join(d.item_property(item, "IconThemePath"), name + ".png"))
            shot = Picture(d.panel_screenshot("host-xfcetray-scale%d" % scale))
            rows = [y for y in range(shot.height) if any(is_cpu_colour(shot.at(x, y)) for x in range(shot.width))]
            self.assertTrue(rows, "no CPU figure in the tray at scale %d" % scale)
            return (picture.get_width(), picture.get_height()), rows[-1] - rows[0] + 1

    def test_the_square_picture_is_drawn_for_the_device_pixels(self):
        (w1, h1), figure1 = self.shown(1)
        (w2, h2), figure2 = self.shown(2)
        self.assertEqual((w2, h2), (2 * w1, 2 * h1))
        self.assertGreaterEqual(figure2, 2 * figure1 - 2, "the figure is %d px tall at scale 2, %d at 1" % (figure2, figure1))


@needs("xfce4-panel")
class PresentationChoiceTest(unittest.TestCase):
    """The style is decided again when another host takes over, and the user's setting wins over the guess."""

    def icon_name(self, d, item):
        return d.item_property(item, "IconName")

    def test_a_new_host_is_followed(self):
        with hosts.XfceTrayDesktop() as d:
            proc = d.start_meridot()
            item = d.find_item(proc.pid)
            self.assertTrue(wait_until(lambda: fresh_name(self.icon_name(d, item)), 10))
            # The user moves to a panel with the Ayatana host: the wide picture comes back.
            panel = next(p for name, p in d.procs if name == "xfce4-panel")
            panel.terminate()
            panel.wait()
            d.spawn("indicator-host", [HOST_SERVICE])
            item = wait_until(lambda: d.find_item(proc.pid), 15)
            self.assertTrue(item, "the item did not come back under the new host")
            self.assertTrue(wait_until(lambda: self.icon_name(d, item) in ("Meridot_a", "Meridot_b"), 10),
                            "still %r under the Ayatana host" % self.icon_name(d, item))

    def test_the_setting_overrides_the_guess(self):
        with hosts.XfceTrayDesktop() as d:
            d.write_settings("[general]\npanelStyle=wide\n")
            proc = d.start_meridot()
            item = d.find_item(proc.pid)
            self.assertTrue(wait_until(lambda: self.icon_name(d, item) in ("Meridot_a", "Meridot_b"), 10))
        with Desktop() as d:
            d.write_settings("[general]\npanelStyle=compact\n")
            proc = d.start_meridot()
            item = d.find_item(proc.pid)
            self.assertTrue(wait_until(lambda: fresh_name(self.icon_name(d, item)), 10))
            self.assertIn("CPU", d.item_property(item, "XAyatanaLabel"), "compact keeps the text where it is drawn")
            time.sleep(2.5)
            d.panel_screenshot("host-ayatana-compact")


if __name__ == "__main__":
    main()
