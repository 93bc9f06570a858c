"""The popup the indicator menu opens: where it opens and how large, and how it
closes (a click outside, Escape, the indicator's menu, the back button), with
the pointer grab held while it is open and released after."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from desktop import Desktop, main  # noqa: E402
from popup import grab_status, menu_about_to_show, open_page, popup_window, wait_popup_closed  # noqa: E402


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
        d = self.desktop
        if popup_window(d, self.proc.pid):
            d.run(["xdotool", "mousemove", "600", "900", "click", "1"])
            wait_popup_closed(d, self.proc.pid)
        self.assertIsNone(self.proc.poll(), "Meridot exited")

    def open(self, label, pointer=(960, 500), geometry=None):
        window = open_page(self.desktop, self.item, self.proc.pid, label, pointer, geometry)
        self.assertIsNotNone(window, "no popup after activating " + label)
        return window

    def test_pages_open_at_the_top_with_the_tab_size(self):
        d = self.desktop
        # (entry, pointer x, expected left, width, height: an int is exact, a
        # tuple a lower bound (the page's scrolled list alone asks for more than
        # the tab's height, and the toolkit never makes a window smaller than
        # its content), None natural)
        rows = [
            ("CPU", 1900, 1496, 420, 550),  # pushed 4 px in from the right edge
            ("CPU", 100, 4, 420, 550),  # and from the left edge
            ("All Processes", 960, 700, 520, (550,)),
            ("My Processes", 960, 700, 520, (550,)),
            ("Help", 960, 750, 420, (500,)),
            ("GPU", 960, 750, 420, None),
            ("About", 960, 735, 450, None),
        ]
        for label, x, left, width, height in rows:
            with self.subTest(label=label, x=x):
                exact = height if isinstance(height, int) else None
                window = self.open(label, (x, 600), (left, 4, width, exact) if exact else None)
                if not exact:
                    d.run(["sleep", "0.5"])  # the resize to the new request
                got = d.window_geometry(window)
                self.assertEqual(got[:3], (left, 4, width), "no panel struts here: the work area starts at 0")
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

    def test_escape_closes(self):
        d = self.desktop
        window = self.open("CPU")
        x, y, w, h = d.window_geometry(window)
        d.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2)])
        d.run(["xdotool", "key", "Escape"])
        self.assertTrue(wait_popup_closed(d, self.proc.pid))
        self.assertEqual(grab_status(d), "success")

    def test_opening_the_indicator_menu_closes(self):
        d = self.desktop
        self.open("GPU")
        menu_about_to_show(d, self.item)
        self.assertTrue(wait_popup_closed(d, self.proc.pid))
        self.assertEqual(grab_status(d), "success")

    def test_back_button_closes_and_gear_toggles_settings(self):
        d = self.desktop
        window = self.open("GPU", (960, 600))
        x, y, w, h = d.window_geometry(window)
        d.run(["xdotool", "mousemove", str(x + w - 20), str(y + h - 18), "click", "1"])  # the gear
        time.sleep(0.5)
        self.assertEqual(d.window_geometry(popup_window(d, self.proc.pid))[:3], (x, y, w),
                         "the settings page keeps the GPU page's place and width")
        d.screenshot("popup-gear-settings", crop=d.window_geometry(window))
        d.run(["xdotool", "mousemove", str(x + 30), str(y + 16), "click", "1"])  # "◀ Back"
        self.assertTrue(wait_popup_closed(d, self.proc.pid))

    def test_settings_entry_opens_the_settings_size(self):
        d = self.desktop
        window = self.open("Settings", (1900, 600), (1496, 4, 420, 600))
        self.assertEqual(d.window_geometry(window), (1496, 4, 420, 600))
        d.screenshot("popup-settings", crop=d.window_geometry(window))


if __name__ == "__main__":
    main()
