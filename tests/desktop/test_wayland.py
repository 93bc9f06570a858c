"""The popup in a Wayland session: GNOME Shell as a headless Wayland
compositor with Xwayland and the AppIndicator extension (see harness/wayland.py),
Meridot started as the session starts it, with DISPLAY and WAYLAND_DISPLAY
both set and no GDK_BACKEND.

There the popup must behave as on X11: a window on XWayland (a Wayland client
can neither place a window nor grab), directly under the top bar, out of the
top bar's application menu and the overview, at the size it asks for (not
tiled), reached by keys, and closed by Escape and by a click elsewhere: into
another application's window, on the empty desktop or on the item in the top
bar. Pointer and keys
come through mutter's RemoteDesktop API, so they take the compositor's road
to Xwayland as a user's would; the windows are read on the Xwayland display
and the screen through the shell's screenshot call.

A click on another top-bar entry is not among them: the shell tells no X
client about it (see the note in ui/PopupWindow.h)."""

import time
import unittest

from harness import main, pages, wait_until  # noqa: E402
from harness.popup import popup_window  # noqa: E402
from harness.wayland import WaylandDesktop, have_gnome_wayland  # noqa: E402

import gi  # noqa: E402

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, GLib  # noqa: E402


EDGE_GAP = 4  # pixels the popup keeps from the monitor's edges
ITEM_X = 1280 - 300  # a point of the item in the top bar, with the desktop's default width
MENU_FIRST_ENTRY_Y = 62  # the item's menu's first entry, under the top bar


def window_named(d, pid, name):
    return d.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name", name], check=False).stdout.split()


def count_pixels(path, box, test):
    """How many pixels (r, g, b) of box (x0, y0, x1, y1) of a PNG pass `test`."""
    picture = GdkPixbuf.Pixbuf.new_from_file(path)
    data, stride, channels = picture.get_pixels(), picture.get_rowstride(), picture.get_n_channels()
    count = 0
    for y in range(box[1], box[3]):
        for x in range(box[0], box[2]):
            i = y * stride + x * channels
            count += bool(test(data[i], data[i + 1], data[i + 2]))
    return count


def pixel(path, x, y):
    """(r, g, b, alpha) of one pixel of a PNG; alpha 255 where it has none."""
    picture = GdkPixbuf.Pixbuf.new_from_file(path)
    data, channels = picture.get_pixels(), picture.get_n_channels()
    i = y * picture.get_rowstride() + x * channels
    return data[i], data[i + 1], data[i + 2], data[i + 3] if channels == 4 else 255


def inked_pixels(path, box):
    """How many pixels of box differ clearly from the top bar's black."""
    return count_pixels(path, box, lambda r, g, b: r + g + b > 120)


# The CPU bars' colours by load: cyan, blue, purple for a core, green, yellow, orange for a sibling thread,
# in the light theme's tones and in the dark one's.
BAR_COLOURS = ((0, 135, 140), (28, 113, 216), (129, 61, 156), (46, 139, 50), (148, 108, 0), (198, 70, 0),
               (0, 204, 204), (98, 160, 234), (200, 141, 224), (51, 204, 51), (230, 204, 0), (255, 153, 0))


def bar_pixels(path, box):
    """How many pixels of box have the colour of one of the CPU page's bars, at whatever load."""
    def is_bar(r, g, b):
        return any(abs(r - R) + abs(g - G) + abs(b - B) < 30 for R, G, B in BAR_COLOURS)
    return count_pixels(path, box, is_bar)


@unittest.skipIf(have_gnome_wayland(), have_gnome_wayland() or "")
class GnomeWaylandTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.desktop = d = WaylandDesktop()
        d.__enter__()
        try:
            d.write_settings("[general]\ntheme=light\n")
            # Another application's window, a Wayland client, at the left.
            d.spawn("zenity", ["zenity", "--info", "--text", "another application"], env={"GDK_BACKEND": "wayland"})
            d.proc = d.start_meridot(env=pages.A11Y_ENV)
            d.item = d.find_item(d.proc.pid)
            time.sleep(1)
        except BaseException:
            d.__exit__(None, None, None)
            raise

    @classmethod
    def tearDownClass(cls):
        cls.desktop.__exit__(None, None, None)

    def setUp(self):
        d = self.desktop
        if popup_window(d, d.proc.pid):
            d.key("Escape")
            wait_until(lambda: popup_window(d, d.proc.pid) is None, 3)

    def open(self, label="CPU"):
        d = self.desktop
        window = pages.open_page(d, d.proc, d.item, label).window
        time.sleep(0.2)  # focused too, after open_page's wait for the first paint
        return window, d.window_geometry(window)

    def assert_closes(self, why):
        d = self.desktop
        self.assertTrue(wait_until(lambda: popup_window(d, d.proc.pid) is None, 5), "still open after " + why)

    def test_under_the_top_bar_and_not_an_application_window(self):
        d = self.desktop
        d.click(134, 150)  # the other application has the focus, and its name is in the top bar
        time.sleep(0.5)
        before = d.screenshot("wayland-desktop")
        # The overview without the popup: the shell's own blue icons there (the dock's, the window's) come
        # near the bars' tones, more of them than a few idle CPUs' short bars bring.
        d.set_overview(True)
        time.sleep(1.5)
        plain_overview = d.screenshot("wayland-overview-before")
        d.set_overview(False)
        time.sleep(1.0)
        d.click(134, 150)
        time.sleep(0.5)
        window, (x, y, w, h) = self.open("CPU")
        opened = d.screenshot("wayland-cpu")
        work_area = d.work_area()
        self.assertIsNotNone(work_area, "mutter sets _NET_WORKAREA for X clients")
        top_bar = work_area[1]
        self.assertGreater(top_bar, 0, "the top bar reserves its strip")
        self.assertEqual(y, top_bar, "under the top bar")
        self.assertTrue(200 < h < d.height - top_bar - 100, "at the page's own height (not tiled): %d" % h)
        self.assertTrue(420 < w < 720, "the page's 420 pixels and the page list beside it: %d" % w)
        # The X server last saw the pointer in the other window, at the left; the item is at the top bar's
        # right (where a click on it lands in test_a_click_elsewhere_closes_it), and so is the popup.
        self.assertEqual(x, d.width - w - EDGE_GAP, "at the right end of the top bar")
        self.assertTrue(x <= ITEM_X <= x + w, "not below the item")
        # The rounded corners let the desktop through: see-through pixels (the shell's screenshot
        # keeps a window's alpha), not opaque black ones.
        for corner in ((x, y + h - 1), (x + w - 1, y + h - 1)):
            r, g, b, a = pixel(opened, *corner)
            self.assertFalse(r + g + b < 60 and a > 128, "the popup's corner at %s is black" % (corner,))
        state = d.run(["xprop", "-id", window, "_NET_WM_STATE"]).stdout
        self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", state)
        # The top bar's application menu (left of the clock) names the focused
        # application; the popup, which now has the focus, is none.
        app_menu = (130, 2, 560, top_bar - 2)
        self.assertGreater(inked_pixels(before, app_menu), 100, "the other application is named")
        self.assertLess(inked_pixels(opened, app_menu), 10, "the top bar names the popup")
        # Nor does the overview show it: none of its CPU bars there, in any size.
        below_top_bar = (0, top_bar + 8, d.width, d.height)
        shown = bar_pixels(opened, below_top_bar)
        self.assertGreater(shown, 500, "the CPU page shows its bars")
        d.set_overview(True)
        time.sleep(1.5)
        overview = d.screenshot("wayland-overview")
        d.set_overview(False)
        time.sleep(1.0)
        # The popup shown as a window there, even shrunk, would bring a good part of its bars.
        self.assertLess(bar_pixels(overview, below_top_bar), bar_pixels(plain_overview, below_top_bar) + shown * 0.05,
                        "the overview shows the popup")
        self.assertTrue(popup_window(d, d.proc.pid), "the overview closed the popup")

    def test_keys_reach_it_and_escape_closes_it(self):
        d = self.desktop
        for key, why in (("Escape", "Escape"), ("Return", "Return on the focused back button")):
            with self.subTest(key=key):
                self.open("CPU")
                d.key(key)
                self.assert_closes(why)

    def test_its_own_menus_and_dialogs_keep_it_open(self):
        """The language list (a menu of the popup) and the colour chooser (a dialog) take
        the focus for a while; the popup stays, and Escape closes it afterwards."""
        d = self.desktop
        for what in ("language list", "colour chooser"):
            with self.subTest(what=what):
                _, (x, y, w, h) = self.open("Settings")
                # Found where a screen reader finds them: the page's rows come and go with the displays.
                t = pages.tree(d, d.proc)
                # The language list lies below the display list, the colour buttons at its top (and the
                # page keeps where it was scrolled to): the wheel over the page brings each into view.
                if what == "language list":
                    in_view, step = (lambda t: t.find("combo box", lambda n: n == "Automatic")), 1
                else:
                    in_view, step = (lambda t: t.find("label", "Temperature")), -1
                d.move_pointer(x + w * 3 // 4, y + h // 2)
                for _ in range(20):
                    if in_view(t) is not None:
                        break
                    d.remote("NotifyPointerAxisDiscrete", GLib.Variant("(ui)", (0, step)))
                    time.sleep(0.3)
                    t = pages.tree(d, d.proc)
                control = in_view(t)
                if what == "colour chooser":
                    # The colour button on the Temperature row: the small button level with its name.
                    time.sleep(0.5)  # the wheel's scrolling comes to rest
                    t = pages.tree(d, d.proc)
                    name = t.find("label", "Temperature")
                    control = name is not None and next(
                        (i for i in t.find_all("push button") if 0 < t.nodes[i]["w"] < 60 and t.nodes[i]["h"] < 40
                         and abs(t.centre(i)[1] - t.centre(name)[1]) < 8 and t.centre(i)[0] > t.centre(name)[0]),
                        None) or None
                self.assertIsNotNone(control, "no %s control on the page" % what)
                d.click(*t.centre(control))
                time.sleep(1.0)
                d.screenshot("wayland-settings-" + what.replace(" ", "-"))
                self.assertTrue(popup_window(d, d.proc.pid), "the %s closed the popup" % what)
                if what == "colour chooser":
                    self.assertTrue(window_named(d, d.proc.pid, "^Pick a Color$"), "no colour chooser")
                d.key("Escape")  # closes the list or the chooser
                time.sleep(0.8)
                self.assertFalse(window_named(d, d.proc.pid, "^Pick a Color$"), "Escape left the chooser open")
                self.assertTrue(popup_window(d, d.proc.pid), "Escape in the %s closed the popup" % what)
                d.key("Escape")
                self.assert_closes("Escape after the " + what)

    def test_a_click_elsewhere_closes_it(self):
        d = self.desktop
        self.open("CPU")
        d.click(134, 150)  # into the other application's window
        self.assert_closes("a click into another window")
        d.screenshot("wayland-after-click")

        # On the empty desktop, below the popup and right of the other window: no window of anyone's.
        spot = (d.width // 2 + 100, d.height - 60)
        before = pixel(d.screenshot("wayland-before-desktop-click"), *spot)
        self.open("CPU")
        opened = pixel(d.screenshot("wayland-desktop-click-open"), *spot)
        self.assertEqual(opened[:3], before[:3], "the open popup hides or tints the desktop")
        d.click(*spot)
        self.assert_closes("a click on the empty desktop")
        time.sleep(0.3)
        after = pixel(d.screenshot("wayland-after-desktop-click"), *spot)
        self.assertEqual(after[:3], before[:3], "the desktop looks otherwise after the popup closed")

        self.open("CPU")
        # On the item in the top bar: the extension opens the item's menu.
        d.click(ITEM_X, 15)
        self.assert_closes("a click on the item")
        d.key("Escape")  # the item's menu
        time.sleep(0.5)


@unittest.skipIf(have_gnome_wayland(), have_gnome_wayland() or "")
class GnomeWaylandEmptyDesktopTest(unittest.TestCase):
    """A fresh login: no other window on the screen, and the shell shows its overview, which leaves out
    every window that is not an application's and takes the keys. A popup opened from the item's menu
    there is seen (the overview closes), and closes on Escape and on a click on the empty desktop."""

    def test_escape_and_a_click_on_the_empty_desktop_close_it(self):
        with WaylandDesktop() as d:
            proc = d.start_meridot()
            time.sleep(1)
            for what, overview, close in (
                    ("Escape, opened from the overview", True, lambda: d.key("Escape")),
                    ("a click on the empty desktop", False, lambda: d.click(d.width // 2, d.height - 60)),
                    ("Escape", False, lambda: d.key("Escape"))):
                with self.subTest(what=what):
                    if overview:
                        d.set_overview(True)
                        self.assertTrue(wait_until(lambda: d.overview_active() is True, 10, 0.2))
                        time.sleep(1)
                    # As a user opens it: a click on the item, then on the menu's first entry ("CPU"), which
                    # the extension shows right under the item.
                    d.click(ITEM_X, 15)
                    time.sleep(1.5)
                    d.click(ITEM_X, MENU_FIRST_ENTRY_Y)
                    self.assertTrue(wait_until(lambda: popup_window(d, proc.pid), 10, 0.2), "no popup after 'CPU'")
                    time.sleep(0.5)
                    if d.overview_active():
                        d.set_overview(False)
                        d.key("Escape")  # for the next case
                        self.fail("the overview hides the popup")
                    close()
                    if not wait_until(lambda: popup_window(d, proc.pid) is None, 5):
                        d.screenshot("wayland-empty-open-after-" + what.split(",")[0].replace(" ", "-"))
                        d.set_overview(False)
                        d.key("Escape")  # for the next case
                        d.click(d.width // 2, d.height - 60)
                        self.fail("still open after " + what)


if __name__ == "__main__":
    main()
