"""The popup the indicator menu opens: where it opens and how large against a
top, bottom, left or right panel (under a window manager, with the panel's
strut in the work area), that a page which grows after it is shown (long
translations) is placed again wholly on the screen, and how it closes (a click
outside, Escape, the indicator's menu, the back button), with the seat grab
held while it is open and released after."""

import signal
import time
import unittest

from harness import Desktop, main
from harness.pages import open_page
from harness.popup import close_popup_and_check_alive, grab_status, popup_window, wait_popup_closed


class PopupTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop(width=1920, height=1080)
        cls.desktop.__enter__()
        cls.desktop.write_settings("[general]\ntheme=light\n")
        cls.proc = cls.desktop.start_meridot()
        cls.item = cls.desktop.find_item(cls.proc.pid)

    @classmethod
    def tearDownClass(cls):
        cls.desktop.__exit__(None, None, None)

    def tearDown(self):
        close_popup_and_check_alive(self)

    def open(self, label, pointer=(960, 500), geometry=None):
        return open_page(self.desktop, self.proc, self.item, label, pointer=pointer, geometry=geometry).window

    def list_width(self):
        """The width the page list adds to every page's own (measured on the CPU page, 420 pixels)."""
        window = self.open("CPU", (960, 13))
        width = self.desktop.window_geometry(window)[2] - 420
        self.desktop.run(["xdotool", "key", "Escape"])
        self.assertTrue(wait_popup_closed(self.desktop, self.proc.pid))
        self.assertTrue(60 < width < 300, "a list of page titles beside the page: %d pixels" % width)
        return width

    def test_pages_open_under_the_panel_with_the_tab_size(self):
        d = self.desktop
        top = d.work_area()[1]
        self.assertEqual(top, 27, "the panel's strut: 26 pixels and its border")
        extra = self.list_width()
        # (entry, pointer x, expected left, the page's width, height: an int is
        # exact, a tuple a lower bound (the page's scrolled list alone asks for
        # more than the tab's height, and the toolkit never makes a window
        # smaller than its content), None natural); the left edge is for the
        # page's width and the list's.
        rows = [
            ("CPU", 1900, 1916 - 420 - extra, 420, None),  # pushed 4 px in from the right edge
            ("CPU", 100, 4, 420, None),  # and from the left edge
            ("All Processes", 960, 960 - (720 + extra) // 2, 720, (550,)),
            ("My Processes", 960, 960 - (720 + extra) // 2, 720, (550,)),
            ("Help", 960, 960 - (420 + extra) // 2, 420, (500,)),
            ("GPU", 960, 960 - (420 + extra) // 2, 420, None),
            ("About", 960, 960 - (450 + extra) // 2, 450, None),
        ]
        for label, x, left, width, height in rows:
            with self.subTest(label=label, x=x):
                width += extra
                exact = height if isinstance(height, int) else None
                window = self.open(label, (x, 13), (left, top, width, exact) if exact else None)
                if not exact:
                    d.run(["sleep", "0.5"])  # the resize to the new request
                got = d.window_geometry(window)
                self.assertEqual(got[:3], (left, top, width), "under the panel, 4 pixels in from the screen's edges")
                if exact:
                    self.assertEqual(got[3], exact)
                elif height:
                    self.assertGreaterEqual(got[3], height[0])
                else:
                    # Natural height: the page's own, not the previous page's request.
                    self.assertTrue(40 < got[3] < 540, got)
                d.screenshot("popup-%s-%d" % (label.lower().replace(" ", "-"), x), crop=got)

    def test_click_outside_closes_and_releases_the_grab(self):
        d = self.desktop
        window = self.open("CPU")
        self.assertEqual(grab_status(d), "already-grabbed", "the open popup holds the pointer")
        x, y, w, h = d.window_geometry(window)
        d.run(["xdotool", "mousemove", str(x + w // 2), str(y + h - 80), "click", "1"])
        time.sleep(0.5)
        self.assertIsNotNone(popup_window(d, self.proc.pid), "a click inside must not close")
        d.run(["xdotool", "mousemove", str(x - 300), str(y + 700), "click", "1"])
        self.assertTrue(wait_popup_closed(d, self.proc.pid), "a click outside must close")
        self.assertEqual(grab_status(d), "success", "the grab must end with the popup")

    def test_escape_closes_wherever_the_pointer_is(self):
        # The window manager focuses no override-redirect window: the key
        # reaches the popup only through its keyboard grab.
        d = self.desktop
        for inside in (True, False):
            with self.subTest(pointer_inside=inside):
                window = self.open("CPU", (960, 13))
                x, y, w, h = d.window_geometry(window)
                point = (x + w // 2, y + h // 2) if inside else (300, 900)
                d.run(["xdotool", "mousemove", str(point[0]), str(point[1])])
                d.run(["xdotool", "key", "Escape"])
                self.assertTrue(wait_popup_closed(d, self.proc.pid))
                self.assertEqual(grab_status(d), "success")

    def test_opening_the_indicator_menu_closes(self):
        d = self.desktop
        self.open("GPU")
        d.menu_about_to_show(self.item)
        self.assertTrue(wait_popup_closed(d, self.proc.pid))
        self.assertEqual(grab_status(d), "success")

    def test_back_button_closes(self):
        d = self.desktop
        window = self.open("GPU", (960, 13))
        x, y, w, h = d.window_geometry(window)
        d.run(["xdotool", "mousemove", str(x + 30), str(y + 16), "click", "1"])  # "◀ Back"
        self.assertTrue(wait_popup_closed(d, self.proc.pid))

    def test_settings_entry_opens_the_settings_size(self):
        d = self.desktop
        extra = self.list_width()
        geometry = (1916 - 420 - extra, 27, 420 + extra, 600)
        window = self.open("Settings", (1900, 13), geometry)
        self.assertEqual(d.window_geometry(window), geometry)
        d.screenshot("popup-settings", crop=d.window_geometry(window))


class OtherPanelEdgesTest(unittest.TestCase):
    """Above a bottom panel (KDE's, LXQt's, Cinnamon's and MATE's default place)
    and beside a left or right one, opened from the item."""

    def open_at(self, d, proc, label, geometry=None):
        item = d.find_item(proc.pid)
        window = open_page(d, proc, item, label, pointer=d.item_position(), geometry=geometry).window
        if geometry is None:
            time.sleep(0.5)  # the natural height settles
        return d.window_geometry(window)

    def close(self, d, proc):
        d.run(["xdotool", "key", "Escape"])
        self.assertTrue(wait_popup_closed(d, proc.pid))

    def test_above_a_bottom_panel(self):
        with Desktop(panel_edge="bottom") as d:
            d.write_settings("[general]\ntheme=light\n")
            proc = d.start_meridot()
            wx, wy, ww, wh = d.work_area()
            self.assertEqual((wy, wh), (0, 1053))
            time.sleep(0.5)
            x, y, w, h = self.open_at(d, proc, "CPU")
            self.assertEqual((x + w, y + h), (1916, 1053), "its foot on the panel's top edge")
            self.assertGreater(w, 420, "the page and the page list")
            d.screenshot("popup-bottom-panel-cpu")
            self.close(d, proc)
            for label in ("GPU", "About", "Settings"):
                with self.subTest(page=label):
                    x, y, w, h = self.open_at(d, proc, label)
                    self.assertEqual(y + h, 1053, "natural heights too end on the panel")
                    self.assertEqual(x + w, 1916)
                    self.close(d, proc)

    def test_beside_a_left_or_right_panel(self):
        for edge in ("left", "right"):
            with self.subTest(edge=edge), Desktop(panel_edge=edge) as d:
                proc = d.start_meridot()
                wx, wy, ww, wh = d.work_area()
                px, py = d.item_position()
                x, y, w, h = self.open_at(d, proc, "CPU", None)
                d.screenshot("popup-%s-panel-cpu" % edge)
                self.assertEqual(x, wx if edge == "left" else wx + ww - w, "touching the panel")
                self.assertTrue(y <= py <= y + h or y + h == 1076, (y, h, py))
                self.assertTrue(0 <= y and y + h <= 1080)
                self.close(d, proc)


class LongLanguagesTest(unittest.TestCase):
    """The Settings page grows past its 420 pixels after it is shown in some
    languages; opened from an item at the right end of the panel it must still
    lie wholly on the screen, 4 pixels from its right edge."""

    def test_grown_settings_page_is_placed_again(self):
        with Desktop() as d:
            for language in ("de", "fi", "ru"):
                with self.subTest(language=language):
                    d.write_settings("[general]\ntheme=light\nlanguage=%s\n" % language)
                    proc = d.start_meridot()
                    try:
                        item = d.find_item(proc.pid)
                        cpu = d.window_geometry(open_page(d, proc, item, "CPU", pointer=(1900, 13)).window)
                        window = open_page(d, proc, item, d.menu_labels(item)[-2], pointer=(1900, 13)).window
                        time.sleep(0.5)
                        x, y, w, h = d.window_geometry(window)
                        d.screenshot("popup-settings-%s" % language,
                                     crop=(max(x, 0), y, min(w, 1920 - max(x, 0)), h))
                        self.assertGreater(w, cpu[2], "the page grew past its 420 pixels: this case shows the fault")
                        self.assertEqual((x + w, y), (1916, 27), "placed again for its real width")
                    finally:
                        proc.send_signal(signal.SIGTERM)
                        proc.wait(timeout=5)


if __name__ == "__main__":
    main()
