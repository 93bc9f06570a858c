"""What a screen reader and a user with a larger or right-to-left desktop get:
every control of every popup page has a name in the interface language, the
back arrow points toward the start of a line, and the pages' fixed text sizes
follow the desktop's interface font, with the process columns kept under their
headers."""

import os
import signal
import subprocess
import unittest

import harness
from harness import Desktop, pages, popup

# The roles a screen reader offers as something to operate. Scroll bars are left
# out: they are announced by role and orientation, with no name of their own.
CONTROLS = {"push button", "toggle button", "check box", "radio button", "combo box", "link", "menu item",
            "check menu item", "radio menu item", "slider", "spin button", "text", "entry", "page tab",
            "list item", "table cell"}

DISPLAYS = 11  # rows of the settings page: one per kind of panel display


def open_every_page(d, proc, item):
    """Yields (menu label, tree) for each page of the indicator menu, Quit left out."""
    labels = d.menu_labels(item)[:8]
    for label in labels:
        t = pages.open_page(d, proc, item, label, label).tree
        if label in labels[3:5]:  # process pages: wait for their rows
            t = pages.wait_tree(d, proc, lambda t: len(t.table_rows()) > 5, 15) or t
        yield label, t


def unnamed_controls(t):
    return ["%s at %d,%d" % (n["role"], n["x"], n["y"]) for n in t.nodes
            if n["role"] in CONTROLS and not n["name"].strip()]


def display_rows(t):
    """{display name: [names of the row's controls]} of the settings page's display rows."""
    rows = {}
    for check in t.find_all("check box"):
        row = t.parent(check)
        kids = t.children(row)
        labels = [t.name(k) for k in kids if t.nodes[k]["role"] == "label" and t.name(k)]
        controls = [t.name(k) for k in kids if t.nodes[k]["role"] in CONTROLS]
        if len(controls) >= 3 and labels:  # up, down, (colour,) check box; not the launch row
            rows[labels[0]] = controls
    return rows


def ink_columns(path, box):
    """Per screen column of the box: how many pixels differ clearly from the box's background."""
    x, y, w, h = box
    gray = subprocess.run(["convert", path, "+repage", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage",
                           "-colorspace", "gray", "-depth", "8", "gray:-"], capture_output=True, check=True).stdout
    background = max(set(gray), key=gray.count)
    return [sum(1 for r in range(h) if abs(gray[r * w + c] - background) > 80) for c in range(w)]


def glyph_groups(columns):
    """[(first column, last column)] of runs of inked columns."""
    groups, start = [], None
    for c, ink in enumerate(columns + [0]):
        if ink and start is None:
            start = c
        elif not ink and start is not None:
            groups.append((start, c - 1))
            start = None
    return groups


def arrow_points_right(columns, group):
    """Whether a filled triangle is tallest at its left (▶) rather than at its right (◀)."""
    heights = columns[group[0]:group[1] + 1]
    third = max(1, len(heights) // 3)
    return sum(heights[:third]) > sum(heights[-third:])


class AccessibleNamesTest(unittest.TestCase):
    def test_every_control_of_every_page_is_named_and_the_back_arrow_points_back(self):
        # Hebrew also shows the arrow of a right-to-left language.
        for language, back, settings, rtl in (("en", "Back", "Settings", False), ("he", "חזרה", "הגדרות", True)):
            with self.subTest(language=language), Desktop() as d:
                d.write_settings("[general]\ntheme=light\nlanguage=%s\n" % language)
                proc = d.start_meridot(env=pages.A11Y_ENV)
                item = d.find_item(proc.pid)
                for label, t in open_every_page(d, proc, item):
                    with self.subTest(page=label):
                        self.assertEqual(unnamed_controls(t), [])
                        buttons = t.find_all("push button")
                        self.assertEqual(t.name(buttons[0]), back)
                        # The page list: every page by its title, the one shown checked, Settings last.
                        listed = pages.page_list(t)
                        self.assertEqual([name for name, checked in listed if checked], [label])
                        self.assertEqual(listed[-1][0], settings)

                # The settings page (shown last): each control of a display row says which display it is for.
                rows = display_rows(t)
                self.assertEqual(len(rows), DISPLAYS, rows)
                for name, controls in rows.items():
                    self.assertTrue(all(name in c for c in controls), (name, controls))
                    self.assertEqual(len(set(controls)), len(controls), controls)
                if language == "en":
                    self.assertEqual(rows["CPU %"][:2], ["Move CPU % up", "Move CPU % down"])
                    self.assertIn("Colour of Memory", rows["Memory"])
                    self.assertIn("Show Network in the panel", rows["Network"])
                    # Below the display list, out of view: named all the same.
                    self.assertIsNotNone(pages.tree(d, proc, hidden=True).find("check box", "Launch at Login"))

                # The arrow sits at the start of the button's text and points that way.
                shot = popup.popup_screenshot(d, proc.pid, "back-button-%s" % language)
                x, y, _, _ = d.window_geometry(popup.popup_window(d, proc.pid))
                origin = (max(x - 4, 0), max(y - 4, 0))
                node = t.nodes[t.find("push button")]
                columns = ink_columns(shot, (node["x"] - origin[0], node["y"] - origin[1], node["w"], node["h"]))
                groups = glyph_groups(columns)
                self.assertGreaterEqual(len(groups), 2, columns)
                arrow = groups[-1] if rtl else groups[0]
                self.assertEqual(arrow_points_right(columns, arrow), rtl, (groups, columns))
                proc.send_signal(signal.SIGTERM)
                proc.wait(timeout=5)


def label_sizes(t):
    """{text: {"w": width, "h": height}} of the showing labels with a text."""
    return {n["name"]: n for n in t.nodes if n["role"] == "label" and n["name"].strip()}


# The header buttons' padding before their text: a text cell starts its text there.
HEADER_PADDING = 8


def process_rows(t):
    """The process table's rows in sight: their seven cells (position, pid, name, user, memory, CPU, command)."""
    return [row for row in t.table_rows() if row["in_sight"] and row["texts"][0].isdigit()]


def misplaced_cells(t):
    """The cells of the process rows that are not under their column's header: each cell
    ends where its header ends, and starts where the header or its text starts."""
    table = t.table()
    headers = [i for i in t.children(table) if t.nodes[i]["role"] == "table column header"]
    found = [] if len(headers) == 7 else ["headers %r" % [t.name(i) for i in headers]]
    for row in process_rows(t):
        for cell, header in zip(row["cells"], headers):
            c, h = t.nodes[cell], t.nodes[header]
            start, end = c["x"] - h["x"], (h["x"] + h["w"]) - (c["x"] + c["w"])
            if not (-2 <= start <= HEADER_PADDING + 2 and abs(end) <= 2):
                found.append("%r under %r: starts %+d, ends %+d" % (c["name"], h["name"], start, -end))
    return found


def write_interface_font(d, font):
    config = os.path.join(d.env["XDG_CONFIG_HOME"], "gtk-3.0")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "settings.ini"), "w") as f:
        f.write("[Settings]\ngtk-font-name=%s\n" % font)


class InterfaceFontTest(unittest.TestCase):
    def sizes(self, font):
        with Desktop() as d:
            if font:
                write_interface_font(d, font)
            d.write_settings("[general]\ntheme=light\n")
            proc = d.start_meridot(env=pages.A11Y_ENV)
            item = d.find_item(proc.pid)
            found = {}
            for label in ("Help", "About", "Settings"):
                t = pages.open_page(d, proc, item, label, label).tree
                found[label] = label_sizes(t)
                popup.popup_screenshot(d, proc.pid, "font-%s-%s" % ((font or "default").replace(" ", ""), label.lower()))
            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=5)
            return found

    def test_fixed_sizes_grow_with_a_14_point_interface_font(self):
        normal = self.sizes(None)
        large = self.sizes("Sans 14")
        # Texts of fixed sizes from 10 to 16 pt on three pages: the title of a help
        # section (11 pt), the program's name (16 pt) and the disclaimer's title (10 pt)
        # on About, and displays' names (11 pt) and the first section's title (12 pt) in Settings: the
        # sections below the display list lie under the fold at 14 pt.
        # One line each: the height of a label as wide as its page, the width of one
        # in a row of fixed height; 14 pt over the default 10 pt, less some rounding.
        for page, text, size in (("Help", "CPU Details", "h"), ("About", "Meridot", "h"),
                                 ("About", "Disclaimer", "w"), ("Settings", "Memory", "w"),
                                 ("Settings", "Memory Graph", "w"), ("Settings", "Panel Display", "w")):
            with self.subTest(page=page, text=text):
                self.assertIn(text, normal[page])
                self.assertIn(text, large[page])
                before, after = normal[page][text][size], large[page][text][size]
                self.assertGreaterEqual(after, before * 1.3, (before, after))

    def test_process_columns_stay_under_their_headers(self):
        # A 14 pt font widens every text; Russian has the longest "User" header ("Пользователь").
        for font, language in (("Sans 14", "en"), (None, "ru")):
            with self.subTest(font=font, language=language), Desktop() as d:
                if font:
                    write_interface_font(d, font)
                d.write_settings("[general]\ntheme=light\nlanguage=%s\n" % language)
                proc = d.start_meridot(env=pages.A11Y_ENV)
                item = d.find_item(proc.pid)
                page = d.menu_labels(item)[3]  # All Processes
                pages.open_page(d, proc, item, page, page)
                t = pages.wait_tree(d, proc, lambda t: len(process_rows(t)) >= 10, 15)
                self.assertIsNotNone(t, "the page showed no rows")
                popup.popup_screenshot(d, proc.pid, "process-columns-%s-%s" % ((font or "default").replace(" ", ""),
                                                                          language))
                self.assertEqual(misplaced_cells(t), [])
                proc.send_signal(signal.SIGTERM)
                proc.wait(timeout=5)


if __name__ == "__main__":
    harness.main()
