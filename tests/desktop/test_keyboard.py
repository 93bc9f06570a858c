"""The popup from the keyboard alone, under a window manager (which never gives
an override-redirect window the focus: keys reach the popup only through its
keyboard grab): Tab reaches every control of every page, Space and Return use
them, the focus is visible, and Escape closes the popup, also after a combo
box's own menu has come and gone.

Read through the accessibility tree (what is focused, what is showing) and the
settings file (what a key changed)."""

import os
import subprocess
import time
import unittest

from harness import Desktop, main, pages, processes, wait_until
from harness.popup import close_popup_and_check_alive, popup_window, wait_popup_closed


CONTROLS = ("push button", "toggle button", "check box", "combo box", "link")
PAGES = [("CPU", "CPU"), ("GPU", "GPU"), ("Memory and Network", "Memory and Network"), ("All Processes", "All Processes"), ("My Processes", "My Processes"),
         ("Help", "Help"), ("About", "About"), ("Settings", "Settings")]


def key(d, *names):
    d.run(["xdotool", "key"] + list(names))
    time.sleep(0.15)


def identities(t):
    """Each node's (role, name, ordinal among the nodes of that role and name): stable while
    the page scrolls, unlike screen positions."""
    counts = {}
    out = []
    for n in t.nodes:
        k = (n["role"], n["name"])
        counts[k] = counts.get(k, 0) + 1
        out.append(k + (counts[k],))
    return out


def focused(t):
    """The identity of the focused widget, or None (a combo box's inner button has no node). Inside a
    focused table it is the focused cell, which comes after the table."""
    found = None
    for n, ident in zip(t.nodes, identities(t)):
        if n["focused"]:
            found = ident
    return found


def focused_name(t):
    """The process name in the focused row of the process table, or None."""
    for row in t.table_rows():
        if row["focused"]:
            return row["texts"][2]
    return None


def focused_extents(t):
    found = None
    for n in t.nodes:
        if n["focused"]:
            found = n["x"], n["y"], n["w"], n["h"]
    return found


def controls(t):
    return {ident for n, ident in zip(t.nodes, identities(t))
            if n["role"] in CONTROLS and n["role"] != "combo box" and n["sensitive"] and n["w"] > 0}


class KeyboardTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop()
        cls.desktop.__enter__()
        cls.desktop.write_settings("[general]\ntheme=light\n")
        cls.proc = cls.desktop.start_meridot(env=pages.A11Y_ENV)
        cls.item = cls.desktop.find_item(cls.proc.pid)

    @classmethod
    def tearDownClass(cls):
        cls.desktop.__exit__(None, None, None)

    def setUp(self):
        # The pointer rests on the panel, off the popup: nothing but the grab
        # could bring the keys to it.
        self.desktop.run(["xdotool", "mousemove", "1893", "13"])

    def tearDown(self):
        close_popup_and_check_alive(self)

    def tab_to(self, role, tries):
        """Presses Tab until a widget of `role` has the focus, at most `tries` times; the focused identity."""
        f = None
        for _ in range(tries):
            key(self.desktop, "Tab")
            f = focused(pages.tree(self.desktop, self.proc))
            if f and f[0] == role:
                break
        return f

    def open(self, label, title):
        pages.open_page(self.desktop, self.proc, self.item, label, title)
        time.sleep(0.5)
        return pages.tree(self.desktop, self.proc)

    def test_tab_reaches_every_control_of_every_page(self):
        d = self.desktop
        for label, title in PAGES:
            with self.subTest(page=label):
                seen = set()
                combos_opened = set()
                # Forward through the page; backward from the start reaches the
                # footer at once on the long process lists.
                # The settings page has the most controls: the display rows and the warning levels.
                forward = 110 if label == "Settings" else 70
                for direction, presses in (("Tab", forward), ("shift+Tab", 6)):
                    t = self.open(label, title)
                    if direction == "Tab":
                        # Every combo box of the page, those below the display list out of view included.
                        every = pages.tree(d, self.proc, hidden=True)
                        page_combos = {n["name"] for n in every.nodes if n["role"] == "combo box" and n["sensitive"]}
                    for _ in range(presses):
                        key(d, direction)
                        f = focused(pages.tree(d, self.proc))
                        if f:
                            seen.add(f)
                            continue
                        # A combo box: its inner button has no node; Space opens its list.
                        key(d, "space")
                        menu = pages.wait_tree(d, self.proc, lambda t: t.find("menu item") is not None, 2)
                        if menu:
                            items = set(menu.names("menu item"))
                            # The combo box itself may lie below the part of the page that the toolkit
                            # still tells the accessibility bus about once the page has scrolled: found
                            # among all widgets, the first in the page's (and Tab's) order whose value the
                            # list holds and that was not opened yet.
                            opened = [n["name"] for n in pages.tree(d, self.proc, hidden=True).nodes
                                      if n["role"] == "combo box" and n["sensitive"] and n["name"] in items
                                      and n["name"] not in combos_opened]
                            combos_opened |= set(opened[:1])
                            key(d, "Escape")  # closes the list, not the popup
                    key(d, "Escape")
                    self.assertTrue(wait_popup_closed(d, self.proc.pid), "Escape closes the popup")
                missing = controls(t) - seen
                self.assertEqual(missing, set(), "controls Tab never reached")
                if label == "Settings":
                    combos = page_combos
                    self.assertTrue(combos)
                    self.assertEqual(combos - combos_opened, set(), "combo boxes Tab never reached")
                if label.endswith("Processes"):
                    self.assertTrue(any(f[0] == "table cell" for f in seen), "the process rows take the focus")

    def test_keys_use_the_settings_and_the_process_rows(self):
        d = self.desktop
        t = self.open("Settings", "Settings")
        with open(d.settings_path) as f:
            before = f.read()
        # The first check box of the display rows: CPU % on, switched off by Space.
        f = self.tab_to("check box", 6)
        self.assertEqual(f[0], "check box")
        x, y, w, h = focused_extents(pages.tree(d, self.proc))
        box = (x - 2, y - 2, w + 4, h + 4)
        shot_focused = d.screenshot("keyboard-focus-check-box", crop=box)
        key(d, "space")
        self.assertTrue(wait_until(lambda: open(d.settings_path).read() != before, 5), "Space toggles it")
        self.assertIn("cpuPercent", open(d.settings_path).read())
        key(d, "shift+Tab")
        shot_plain = d.screenshot("keyboard-nofocus-check-box", crop=box)
        self.assertNotEqual(open(shot_focused, "rb").read(), open(shot_plain, "rb").read(),
                            "the focus is drawn on the check box")
        key(d, "space")  # the button before it: the colour or move button; leave it alone
        key(d, "Escape")
        if popup_window(d, self.proc.pid):
            key(d, "Escape")
        self.assertTrue(wait_popup_closed(d, self.proc.pid))

        # Theme by keyboard: the combo's list opens on Space, Down picks the next entry.
        t = self.open("Settings", "Settings")
        for _ in range(45):
            key(d, "Tab")
            if focused(pages.tree(d, self.proc)):
                continue
            key(d, "space")
            menu = pages.wait_tree(d, self.proc, lambda t: t.find("menu item", "Dark") is not None, 2)
            if menu:
                key(d, "Down", "Return")
                break
            key(d, "Escape")
        self.assertTrue(wait_until(lambda: "theme=dark" in open(d.settings_path).read(), 5),
                        "Down and Return in the theme list")
        key(d, "Escape")
        self.assertTrue(wait_popup_closed(d, self.proc.pid), "Escape after the combo's list still closes")

        # A process row: the table is one Tab stop, the arrows move inside it, and its column
        # headers come before it with Shift+Tab; Return selects a row, the action bar offers Terminate.
        # Three idle children found by a search typed into the page: equal CPU, so their rows keep
        # their order (by pid) from scan to scan, where the machine's busy processes would swap
        # places under the focus between two looks.
        tag = "-%d" % (os.getpid() % 100000)
        names = ["mdt-kb%d%s" % (n, tag) for n in (1, 2, 3)]
        children = [subprocess.Popen(["/usr/bin/python3", "-c",
                                      "import sys, time\n"
                                      "open('/proc/self/comm', 'w').write(sys.argv[1])\n"
                                      "time.sleep(300)\n", name]) for name in names]
        for child in children:
            self.addCleanup(processes.end_child, child)
        t = self.open("My Processes", "My Processes")
        d.run(["xdotool", "type", "--delay", "60", "--", tag])  # the grab brings the keys to the search field
        t = pages.wait_tree(d, self.proc, lambda t: [r["texts"][2] for r in t.table_rows()] == names, 15)
        self.assertIsNotNone(t, "the search showed %s" % [r["texts"][2] for r in pages.tree(d, self.proc).table_rows()])

        def focus_is(role, row=None):
            """The tree once the focused widget is of `role` (and, in the table, on the row of process
            `row`); None if that does not come about."""
            def check(t):
                f = focused(t)
                return f is not None and f[0] == role and (row is None or focused_name(t) == row)
            return pages.wait_tree(d, self.proc, check, 5)

        f = self.tab_to("table cell", 10)
        self.assertEqual(f and f[0], "table cell")
        self.assertIsNotNone(focus_is("table cell", names[0]), "Tab did not reach the first row")
        key(d, "Down")
        self.assertIsNotNone(focus_is("table cell", names[1]), "Down did not move to the next row")
        key(d, "shift+Tab")
        self.assertIsNotNone(focus_is("table column header"), "Shift+Tab from the rows reaches the headers")
        key(d, "Tab")
        self.assertIsNotNone(focus_is("table cell", names[1]), "Tab from the headers goes back to the row")
        key(d, "Tab")
        f = focused(pages.tree(d, self.proc))
        self.assertNotEqual(f and f[0], "table cell", "a second Tab stop inside the table")
        key(d, "shift+Tab")
        t = focus_is("table cell", names[1])
        self.assertIsNotNone(t)
        x, y, w, h = focused_extents(t)
        d.screenshot("keyboard-focus-process-row", crop=(x - 2, y - 2, w + 4, h + 4))
        key(d, "Return")
        bar = "%s (%d)" % (names[1], children[1].pid)
        t = pages.wait_tree(d, self.proc, lambda t: t.find("label", bar) is not None and
                            t.find("push button", "Terminate") is not None, 5)
        self.assertIsNotNone(t, "Return on a row selects its process")
        time.sleep(5.5)  # a scan refreshes the rows
        self.assertIsNotNone(focus_is("table cell", names[1]), "the focus survives the refresh")
        # The search goes with the first Escape, so that the next test finds every process listed.
        key(d, "Escape")
        self.assertIsNotNone(pages.wait_tree(d, self.proc, lambda t: len(t.table_rows()) > 3, 5))

if __name__ == "__main__":
    main()
