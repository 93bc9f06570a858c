"""Getting to a page: the popup's list of pages (one click or one key from
any page to any other, the current one shown as such, in light and dark), a
second start of the program that opens the running one's popup (on its CPU
page or the page --show names), and the popup of a menu opened by keys, which
opens at the item, not at the pointer. Read through the accessibility tree,
driven by real clicks and keys (xdotool) and over the session bus."""

import os
import signal
import subprocess
import time
import unittest

import gi

gi.require_version("GLib", "2.0")
from gi.repository import GLib  # noqa: E402

import harness  # noqa: E402
from harness import Desktop, meridot, pages, popup, screen, wait_until  # noqa: E402
from harness.popup import close_popup_and_check_alive, popup_window, wait_popup_closed


class PageListTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop()
        cls.desktop.__enter__()
        cls.desktop.write_settings("[general]\ntheme=light\n")
        cls.proc = cls.desktop.start_meridot(env=pages.A11Y_ENV)
        cls.item = cls.desktop.find_item(cls.proc.pid)
        cls.titles = pages.page_titles(cls.desktop, cls.item)

    @classmethod
    def tearDownClass(cls):
        cls.desktop.__exit__(None, None, None)

    def tearDown(self):
        close_popup_and_check_alive(self)

    def test_every_page_is_one_click_away_and_the_current_one_is_checked(self):
        d = self.desktop
        t = pages.open_page(d, self.proc, self.item, "CPU", "CPU", pointer=(960, 13)).tree
        self.assertEqual(pages.page_list(t), [(title, title == "CPU") for title in self.titles])
        cpu = d.window_geometry(popup_window(d, self.proc.pid))
        # Every page in turn, Settings twice (its old gear led back to the CPU page), then back to the first.
        for title in self.titles[1:] + ["Settings", "CPU"]:
            with self.subTest(page=title):
                button = t.find("radio button", title, within=t.parent(t.find("radio button", "CPU")))
                # As a hand does it: onto the button, then the click (a press that comes with the very
                # motion that enters a window just moved can miss the button).
                x, y = t.centre(button)
                d.run(["xdotool", "mousemove", str(x), str(y)])
                time.sleep(0.3)
                pages.click(d, x, y)
                self.assertIsNotNone(pages.wait_page(d, self.proc, title),
                                     "one click did not show %s as the current page" % title)
                window = popup_window(d, self.proc.pid)
                self.assertIsNotNone(window, "the click closed the popup")
                time.sleep(0.5)  # a new size, placed again
                t = pages.tree(d, self.proc)
                x, y, w, h = d.window_geometry(window)
                if title == "All Processes":
                    self.assertEqual(w - cpu[2], 300, "the page's own width, 720 where the CPU page has 420")
                    self.assertEqual((x + w // 2, y), (cpu[0] + cpu[2] // 2, cpu[1]), "opened from the same point")
                    wide = (x, y, w, h)
                elif title not in ("GPU", "Memory and Network"):  # before the wide page
                    # A narrower page keeps the width the popup has: the list stays under the pointer.
                    self.assertEqual((x, y, w), wide[:3])

    def test_keys_move_between_pages(self):
        d = self.desktop
        pages.open_page(d, self.proc, self.item, "CPU", "CPU", pointer=(1893, 13))
        steps = [("ctrl+Next", self.titles[1]), ("ctrl+Prior", "CPU"), ("ctrl+Prior", self.titles[-1]),
                 ("ctrl+Next", "CPU"), ("alt+3", self.titles[2]), ("alt+%d" % len(self.titles), self.titles[-1]),
                 ("alt+1", "CPU")]
        for keys, title in steps:
            with self.subTest(keys=keys):
                pages.press(d, keys)
                t = pages.wait_page(d, self.proc, title, 5)
                self.assertIsNotNone(t, "%s did not lead to %s" % (keys, title))
        # The focus is on the new page's button (not on a control of the page that went away), so that
        # Tab goes on from there.
        t = pages.tree(d, self.proc)
        self.assertEqual([(n["role"], n["name"]) for n in t.nodes if n["focused"]], [("radio button", "CPU")])
        # The list is one Tab stop, as a row of tabs is; the arrows go along it.
        self.assertEqual([t.name(i) for i in t.find_all("radio button") if t.nodes[i]["focusable"]], ["CPU"])
        for keys, title in (("Down", self.titles[1]), ("Up", "CPU"), ("Up", self.titles[-1])):
            with self.subTest(keys=keys):
                pages.press(d, keys)
                self.assertIsNotNone(pages.wait_page(d, self.proc, title, 5), "%s did not lead to %s" % (keys, title))
        pages.press(d, "Tab")
        t = pages.tree(d, self.proc)
        self.assertNotIn("radio button", [n["role"] for n in t.nodes if n["focused"]], "Tab leaves the list")

    def test_the_current_page_stands_out_in_light_and_dark(self):
        d = self.desktop
        for theme in ("light", "dark"):
            with self.subTest(theme=theme):
                self.proc.send_signal(signal.SIGTERM)
                self.proc.wait(timeout=5)
                d.write_settings("[general]\ntheme=%s\n" % theme)
                type(self).proc = self.proc = d.start_meridot(env=pages.A11Y_ENV)
                self.item = type(self).item = d.find_item(self.proc.pid)
                t = pages.open_page(d, self.proc, self.item, "All Processes", "All Processes",
                                    pointer=(960, 13)).tree
                t = pages.wait_page(d, self.proc, "All Processes")
                time.sleep(0.5)  # the press-in drawn
                x, y, _, _ = d.window_geometry(popup_window(d, self.proc.pid))
                shot = popup.popup_screenshot(d, self.proc.pid, "page-list-%s" % theme)
                origin = (max(x - 4, 0), max(y - 4, 0))
                parent = t.parent(t.find("radio button", "CPU"))

                def background(title):
                    # The button's face at its end, where no text is.
                    n = t.nodes[t.find("radio button", title, within=parent)]
                    return screen.pixel(shot, n["x"] - origin[0] + n["w"] - 5, n["y"] - origin[1] + n["h"] // 2)

                current = background("All Processes")
                others = {background(title) for title in self.titles if title != "All Processes"}
                self.assertEqual(len(others), 1, "the other buttons look alike: %r" % others)
                self.assertNotIn(current, others, "the current page's button is drawn otherwise")
                self.assertEqual(screen.is_light(others.pop()), theme == "light")


class SecondStartTest(unittest.TestCase):
    def test_a_second_start_opens_the_running_ones_popup(self):
        with Desktop() as d:
            d.write_settings("[general]\ntheme=light\n")
            first = d.start_meridot(shared=True, env=pages.A11Y_ENV)
            d.run(["xdotool", "mousemove", "700", "600"])
            cases = [(["--show", "processes"], "All Processes"), ([], "CPU"), (["--show=settings"], "Settings")]
            for argv, title in cases:
                with self.subTest(argv=argv):
                    second = d.start_meridot(argv=argv, wait=False, shared=True)
                    self.assertEqual(second.wait(timeout=10), 0)
                    self.assertIsNotNone(pages.wait_page(d, first, title), "the popup is not on %s" % title)
                    # At the item at the panel's right end (Meridot has not seen where the item is), not at the
                    # pointer in the middle of the screen.
                    x, y, w, h = d.window_geometry(popup_window(d, first.pid))
                    self.assertEqual((x + w, y), (1916, 27))
            with open(os.path.join(d.tmp, "Meridot.log")) as f:
                self.assertNotIn("already running", f.read(), "said only where no one could be asked")

            # A name that is no page: said at once, and the running one is not asked.
            second = d.start_meridot(argv=["--show", "memory"], wait=False, shared=True)
            self.assertEqual(second.wait(timeout=10), 2)
            with open(os.path.join(d.tmp, "Meridot.log")) as f:
                self.assertIn('Meridot: no page "memory"; the pages are cpu, gpu, memoryNetwork, processes', f.read())
            self.assertIsNotNone(pages.wait_page(d, first, "Settings", 2))

            # Others on the bus may call Show too; a name outside the page table does nothing.
            d.run(["xdotool", "key", "Escape"])
            self.assertTrue(wait_popup_closed(d, first.pid))
            name, path = "example.meridot.Meridot", "/example/meridot/Meridot"
            for page in ("../processes", "", "Processes", "x" * 5000):
                d.call(name, path, name, "Show", GLib.Variant("(s)", (page,)))
            time.sleep(1)
            self.assertIsNone(popup_window(d, first.pid))
            d.call(name, path, name, "Show", GLib.Variant("(s)", ("myProcesses",)))
            self.assertIsNotNone(pages.wait_page(d, first, "My Processes"))

            # Without a session bus to ask it on, the second start says so, as it did before.
            second = d.start_meridot(wait=False, shared=True, env={"DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent"})
            self.assertEqual(second.wait(timeout=10), 0)
            with open(os.path.join(d.tmp, "Meridot.log")) as f:
                self.assertIn("Meridot is already running (pid %d)\n" % first.pid, f.read())
            self.assertIsNone(first.poll())
            first.send_signal(signal.SIGTERM)
            self.assertEqual(first.wait(timeout=5), 0)

    def test_show_on_the_first_start_opens_the_popup_once_it_runs(self):
        with Desktop() as d:
            proc = d.start_meridot(env=pages.A11Y_ENV, argv=["--show", "about"])
            self.assertIsNotNone(pages.wait_page(d, proc, "About"))
            proc.send_signal(signal.SIGTERM)
            self.assertEqual(proc.wait(timeout=5), 0)

    def test_help_names_the_option_without_a_display(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        out = subprocess.run([meridot.meridot_binary(), "--help"], env=env, capture_output=True, text=True,
                             timeout=10)
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertIn("--show PAGE", out.stdout)
        self.assertIn("cpu, gpu, memoryNetwork, processes, myProcesses", out.stdout)


class OpenedByKeysTest(unittest.TestCase):
    """A menu opened by keys leaves the pointer where it was, anywhere: the popup of its entry opens at the
    item all the same, where a click on the item last showed it to be, else at the panel's end."""

    def open_from_menu(self, d, proc, item, opened_at, entry_at, shot=None):
        d.run(["xdotool", "mousemove", str(opened_at[0]), str(opened_at[1])])
        d.menu_about_to_show(item)
        d.menu_event(item, "opened")
        d.run(["xdotool", "mousemove", str(entry_at[0]), str(entry_at[1])])
        d.click_menu(item, "CPU")
        d.menu_event(item, "closed")
        window = wait_until(lambda: popup_window(d, proc.pid), 10)
        self.assertIsNotNone(window)
        time.sleep(0.5)
        geometry = d.window_geometry(window)
        if shot:
            d.screenshot(shot)
        d.run(["xdotool", "key", "Escape"])
        self.assertTrue(wait_popup_closed(d, proc.pid))
        return geometry

    def test_the_popup_opens_at_the_item(self):
        with Desktop() as d:
            proc = d.start_meridot()
            item = d.find_item(proc.pid)
            px, py = d.item_position()
            middle = (700, 600)
            # Never clicked: at the panel's right end, where the item is, not centred on the pointer.
            x, y, w, h = self.open_from_menu(d, proc, item, middle, middle, "opened-by-keys")
            self.assertEqual((x + w, y), (1916, 27))
            self.assertTrue(x <= px <= x + w, (x, w, px))
            # Opened by a click on an item in the middle of the panel: under the item, though the entry
            # chosen lies 150 pixels beside it.
            x, y, w, h = self.open_from_menu(d, proc, item, (900, 13), (1050, 80))
            self.assertEqual((x + w // 2, y), (900, 27))
            # By keys again: where the click showed the item to be.
            x, y, w, h = self.open_from_menu(d, proc, item, middle, middle)
            self.assertEqual((x + w // 2, y), (900, 27))
            # An entry chosen with no opening told of (hosts that say nothing): at the pointer, as before.
            d.run(["xdotool", "mousemove", "600", "13"])
            d.click_menu(item, "CPU")
            window = wait_until(lambda: popup_window(d, proc.pid), 10)
            time.sleep(0.5)
            x, y, w, h = d.window_geometry(window)
            self.assertEqual(x + w // 2, 600)
            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=5)


if __name__ == "__main__":
    harness.main()
