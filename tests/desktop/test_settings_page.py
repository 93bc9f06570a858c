"""The settings page, driven with real clicks and keys: each change is in the
settings file at once and in the panel label, the item or the popup's look on
the spot; the button under the page, which names the language chosen, restarts
Meridot in that language. A moved row stays under the pointer and keeps the
focus."""

import os
import shutil
import signal
import subprocess
import time
import unittest

import harness
from harness import ARTIFACTS, Desktop, pages, popup, processes, wait_until
from harness.screen import colours_in, is_light, pixel

SETTINGS = """[general]
theme=light

[items]
cpuPercent=true
memoryFree=true
cpuBars=false
temperature=false
gpuPercent=false
networkSpeed=false
swapUsed=false

[colors]
cpuPercent=#FF0000
memoryFree=#0000FF
"""

RED, BLUE = (255, 0, 0), (0, 0, 255)


def read_items(d):
    """[(key, enabled)] of the [items] section, in file order, and the [colors] section as a dict."""
    items, colours, section = [], {}, None
    with open(d.settings_path) as f:
        for line in f.read().splitlines():
            if line.startswith("["):
                section = line.strip("[]")
            elif "=" in line:
                key, value = line.split("=", 1)
                if section == "items":
                    items.append((key, value == "true"))
                elif section == "colors":
                    colours[key] = value
    return items, colours


def label_picture(d, item):
    """(icon name, width, height, RGBA bytes) of the picture the indicator shows."""
    name = d.item_property(item, "IconName")
    path = os.path.join(d.item_property(item, "IconThemePath"), name + ".png")
    try:
        size = d.run(["identify", "-format", "%w %h", path]).stdout.split()
        data = subprocess.run(["convert", path, "-depth", "8", "rgba:-"], capture_output=True, check=True).stdout
    except (subprocess.CalledProcessError, FileNotFoundError):
        return None
    return name, int(size[0]), int(size[1]), data


def colour_columns(picture, rgb, tolerance=12):
    """The x positions of the opaque pixels of a colour in the picture."""
    _, width, height, data = picture
    xs = []
    for i in range(0, len(data) - 3, 4):
        r, g, b, a = data[i:i + 4]
        if a > 200 and abs(r - rgb[0]) <= tolerance and abs(g - rgb[1]) <= tolerance and abs(b - rgb[2]) <= tolerance:
            xs.append((i // 4) % width)
    return xs


def mean(values):
    return sum(values) / len(values) if values else None


def restart_button(t):
    """The button under the page, "Restart in <language>"."""
    return t.find("push button", lambda n: n.startswith("Restart in "))


def pointer(d):
    """The pointer's (x, y) on the screen."""
    out = d.run(["xdotool", "getmouselocation", "--shell"]).stdout
    values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
    return int(values["X"]), int(values["Y"])


def inside(t, index, point):
    n = t.nodes[index]
    return n["x"] <= point[0] < n["x"] + n["w"] and n["y"] <= point[1] < n["y"] + n["h"]


def caption_gap(picture, rgb):
    """Pixels between the end of the caption before a value drawn in `rgb` and the value's first column:
    captions are the opaque pixels of neither the red nor the blue value."""
    _, width, _, data = picture
    value = colour_columns(picture, rgb)
    if not value:
        return None
    start = min(value)
    captions = []
    for i in range(0, len(data) - 3, 4):
        r, g, b, a = data[i:i + 4]
        x = (i // 4) % width
        if a > 200 and x < start and not (r > 200 and g < 60 and b < 60) and not (b > 200 and r < 60 and g < 60):
            captions.append(x)
    return start - max(captions) if captions else None


def dot_colour(d, proc, t, name):
    """The colour of the dot before the display row named `name`, from a screenshot of the popup: the
    dot sits between the row's down button and its name."""
    window = popup.popup_window(d, proc.pid)
    wx, wy, ww, wh = d.window_geometry(window)
    shot = d.screenshot("settings-dot-%s" % name.replace(" ", "-").replace("%", "pc"), crop=(wx, wy, ww, wh))
    label, down = t.find("label", name), row_widgets(t, name)["down"]
    lx, ly, lh = t.nodes[label]["x"], t.nodes[label]["y"], t.nodes[label]["h"]
    right_of_down = t.nodes[down]["x"] + t.nodes[down]["w"]
    return colours_in(shot, (right_of_down - wx, ly - wy, lx - right_of_down, lh))


def row_widgets(t, name):
    """{"up", "down", "check", "colour"} of the display row named `name`."""
    label = t.find("label", name)
    kids = t.children(t.parent(label))
    buttons = [k for k in kids if t.nodes[k]["role"] == "push button"]
    widgets = {"up": buttons[0], "down": buttons[1], "check": [k for k in kids if t.nodes[k]["role"] == "check box"][0]}
    if len(buttons) > 2:
        widgets["colour"] = buttons[2]
    return widgets


class DisplayRowsTest(unittest.TestCase):
    def test_move_switch_off_and_colour_reach_file_and_label(self):
        with Desktop() as d:
            d.write_settings(SETTINGS)
            proc = d.start_meridot(env=pages.A11Y_ENV)
            item = d.find_item(proc.pid)
            picture = wait_until(lambda: label_picture(d, item) if d.item_property(item, "IconName").startswith(
                "Meridot_") else None, 10)
            self.assertIsNotNone(picture, "no label picture")
            self.assertLess(mean(colour_columns(picture, RED)), mean(colour_columns(picture, BLUE)))

            def label_changed(since):
                def check():
                    p = label_picture(d, item)
                    return p if p and p[0] != since[0] else None
                return wait_until(check, 5)

            with self.subTest("move a display up"):
                t = pages.open_page(d, proc, item, "Settings", "Settings").tree
                self.assertFalse(t.nodes[row_widgets(t, "CPU %")["up"]]["sensitive"])
                pages.click_node(d, t, row_widgets(t, "Memory")["up"])
                self.assertEqual(read_items(d)[0][:2], [("memoryFree", True), ("cpuPercent", True)])
                picture = label_changed(picture)
                self.assertIsNotNone(picture)
                self.assertLess(mean(colour_columns(picture, BLUE)), mean(colour_columns(picture, RED)))
                # Memory's wide slot stayed with Memory: its figure does not push CPU's away from "CPU:".
                gap = caption_gap(picture, RED)
                self.assertIsNotNone(gap)
                self.assertLess(gap, 40, "CPU's figure stands %d pixels after its caption" % gap)
                # The rows were rebuilt in the new order: Memory's up button is now the insensitive one.
                t = pages.wait_tree(d, proc, lambda t: not t.nodes[row_widgets(t, "Memory")["up"]]["sensitive"], 5)
                self.assertIsNotNone(t)

            with self.subTest("switch a display off"):
                pages.click_node(d, t, row_widgets(t, "Memory")["check"])
                self.assertEqual(read_items(d)[0][0], ("memoryFree", False))
                picture = label_changed(picture)
                self.assertIsNotNone(picture)
                self.assertEqual(colour_columns(picture, BLUE), [])
                self.assertTrue(colour_columns(picture, RED))

            with self.subTest("pick a colour"):
                pages.click_node(d, t, row_widgets(t, "CPU %")["colour"])
                t = pages.wait_tree(d, proc, lambda t: t.find("dialog") is not None, 5)
                self.assertIsNotNone(t, "no colour dialog")
                swatch = t.find("radio button", lambda n: "Green" in n, within=t.find("dialog"))
                pages.click_node(d, t, swatch)
                pages.click_node(d, t, t.find("push button", "_Select") or t.find("push button", "Select"))
                self.assertTrue(wait_until(lambda: read_items(d)[1].get("cpuPercent") != "#FF0000", 5))
                chosen = read_items(d)[1]["cpuPercent"]
                self.assertRegex(chosen, r"^#[0-9A-F]{6}$")
                rgb = tuple(int(chosen[i:i + 2], 16) for i in (1, 3, 5))
                picture = label_changed(picture)
                self.assertIsNotNone(picture)
                self.assertTrue(colour_columns(picture, rgb))
                self.assertEqual(colour_columns(picture, RED), [])

            with self.subTest("type a colour"):
                # The chooser's own editor, by keys: its colour name field takes "#RRGGBB". Channels of 0
                # and 255 pass the editor's hue, saturation and value unrounded; red and blue differ, so
                # that a swap of the two shows.
                t = pages.tree(d, proc)
                pages.click_node(d, t, row_widgets(t, "CPU %")["colour"])
                t = pages.wait_tree(d, proc, lambda t: t.find("push button", "Custom color") is not None, 5)
                self.assertIsNotNone(t, "no colour dialog")
                pages.click_node(d, t, t.find("push button", "Custom color"))
                t = pages.wait_tree(d, proc, lambda t: t.find("text", "Color Name") is not None, 5)
                self.assertIsNotNone(t, "no colour editor")
                pages.click_node(d, t, t.find("text", "Color Name"))
                pages.press(d, "ctrl+a")
                d.run(["xdotool", "type", "#00FFFF"])
                pages.press(d, "Return")
                t = pages.tree(d, proc)
                pages.click_node(d, t, t.find("push button", "Select"))
                self.assertTrue(wait_until(lambda: read_items(d)[1].get("cpuPercent") == "#00FFFF", 5),
                                "stored: %r" % read_items(d)[1].get("cpuPercent"))
                self.assertEqual(read_items(d)[1]["memoryFree"], "#0000FF", "the other colour stays")
                picture = label_changed(picture)
                self.assertIsNotNone(picture)
                self.assertTrue(colour_columns(picture, (0, 255, 255)))
                self.assertEqual(colour_columns(picture, rgb), [], "the colour chosen before is gone")

            with self.subTest("the dots show the chosen colours"):
                t = pages.wait_tree(d, proc, lambda t: t.find("dialog") is None and t.find("label", "CPU %"), 5)
                self.assertIsNotNone(t)
                self.assertIn("#00FFFF", dot_colour(d, proc, t, "CPU %"))
                self.assertIn("#0000FF", dot_colour(d, proc, t, "Memory"))

            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=5)


ROWS = """[general]
theme=light

[items]
cpuPercent=true
cpuBars=true
temperature=true
gpuPercent=true
networkSpeed=true
memoryFree=true
swapUsed=true
"""


def order(d):
    return [key for key, _ in read_items(d)[0]]


class ReorderTest(unittest.TestCase):
    def test_a_moved_row_stays_under_the_pointer_and_keeps_the_focus(self):
        with Desktop() as d:
            d.write_settings(ROWS)
            proc = d.start_meridot(env=pages.A11Y_ENV)
            item = d.find_item(proc.pid)
            t = pages.open_page(d, proc, item, "Settings", "Settings").tree

            with self.subTest("up, twice on the same spot, at the top of the page"):
                pages.click_node(d, t, row_widgets(t, "Memory")["up"])
                self.assertTrue(wait_until(lambda: order(d)[4] == "memoryFree", 5))
                t = pages.wait_tree(d, proc, lambda t: t.nodes[row_widgets(t, "Memory")["up"]]["focused"], 5)
                self.assertIsNotNone(t, "the moved row's button lost the focus")
                self.assertTrue(inside(t, row_widgets(t, "Memory")["up"], pointer(d)),
                                "the pointer is no longer over the moved row's button")
                x, y = pointer(d)
                pages.click(d, x, y)
                self.assertTrue(wait_until(lambda: order(d)[3] == "memoryFree", 5),
                                "the second click moved another row: %r" % order(d))

            with self.subTest("by keys, the focus stays on the moved row"):
                pages.press(d, "space")
                self.assertTrue(wait_until(lambda: order(d)[2] == "memoryFree", 5), order(d))
                pages.press(d, "space")
                self.assertTrue(wait_until(lambda: order(d)[1] == "memoryFree", 5), order(d))
                t = pages.wait_tree(d, proc, lambda t: t.nodes[row_widgets(t, "Memory")["up"]]["focused"], 5)
                self.assertIsNotNone(t)

            with self.subTest("down, where the page can scroll with the row"):
                t = pages.tree(d, proc)
                start = t.centre(row_widgets(t, "CPU %")["down"])
                pages.click(d, *start)
                self.assertTrue(wait_until(lambda: order(d)[1] == "cpuPercent", 5), order(d))
                t = pages.wait_tree(d, proc, lambda t: t.nodes[row_widgets(t, "CPU %")["down"]]["focused"], 5)
                self.assertIsNotNone(t, "the moved row's button lost the focus")
                self.assertTrue(inside(t, row_widgets(t, "CPU %")["down"], pointer(d)))
                x, y = pointer(d)
                pages.click(d, x, y)
                self.assertTrue(wait_until(lambda: order(d)[2] == "cpuPercent", 5), order(d))
                d.screenshot("settings-moved-rows", crop=d.window_geometry(popup.popup_window(d, proc.pid)))
            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=5)


GRAPH_SETTINGS = """[general]
theme=light

[items]
cpuPercent=true
cpuBars=false
temperature=false
gpuPercent=false
networkSpeed=false
memoryFree=false
swapUsed=false
cpuGraph=false

[colors]
cpuPercent=#FF0000
cpuGraph=#00FF00
"""


def graph_columns(picture, rgb, tolerance=40):
    """The x positions of a graph's pixels of a colour: its line and its light area, any cover."""
    _, width, _, data = picture
    xs = set()
    for i in range(0, len(data) - 3, 4):
        r, g, b, a = data[i:i + 4]
        if a > 40 and abs(r - rgb[0]) <= tolerance and abs(g - rgb[1]) <= tolerance and abs(b - rgb[2]) <= tolerance:
            xs.add((i // 4) % width)
    return sorted(xs)


class GraphDisplayTest(unittest.TestCase):
    def test_the_cpu_graph_switched_on_on_the_page_is_drawn_in_the_label_at_its_width(self):
        with Desktop() as d:
            d.write_settings(GRAPH_SETTINGS)
            proc = d.start_meridot(env=pages.A11Y_ENV)
            item = d.find_item(proc.pid)
            picture = wait_until(lambda: label_picture(d, item) if d.item_property(item, "IconName").startswith(
                "Meridot_") else None, 10)
            self.assertIsNotNone(picture, "no label picture")
            self.assertEqual(graph_columns(picture, (0, 255, 0)), [], "the graph is off until asked for")
            text_width = picture[1]

            def label_with(check):
                def found():
                    p = label_picture(d, item)
                    return p if p and check(p) else None
                return wait_until(found, 8)

            t = pages.open_page(d, proc, item, "Settings", "Settings").tree
            t = pages.scroll_to(d, proc, lambda t: t.find("label", "CPU Graph"))
            self.assertIsNotNone(t, "no CPU Graph row")
            pages.click_node(d, t, row_widgets(t, "CPU Graph")["check"])
            self.assertTrue(wait_until(lambda: ("cpuGraph", True) in read_items(d)[0], 5), read_items(d))

            # Beside the figure, 8 pixels on: 40 columns, the newest ticks at the right.
            picture = label_with(lambda p: graph_columns(p, (0, 255, 0)))
            self.assertIsNotNone(picture, "no graph pixels in the label")
            name = picture[0]
            os.makedirs(ARTIFACTS, exist_ok=True)
            shutil.copy(os.path.join(d.item_property(item, "IconThemePath"), name + ".png"),
                        os.path.join(ARTIFACTS, "label-cpu-graph.png"))
            width = picture[1]
            self.assertGreaterEqual(width, text_width + 8 + 40)
            columns = graph_columns(picture, (0, 255, 0))
            self.assertGreaterEqual(min(columns), width - 40)
            self.assertEqual(max(columns), width - 1, "the newest point at the right edge")
            self.assertTrue(colour_columns(picture, (255, 0, 0)), "the figure stays")
            self.assertLess(max(colour_columns(picture, (255, 0, 0))), width - 40)

            choose(d, proc, "Graph width (pixels):", "100")
            self.assertTrue(wait_until(lambda: d.stored("general", "graphWidth") == "100", 5),
                            "stored: %r" % d.stored("general", "graphWidth"))
            wider = label_with(lambda p: p[1] >= width + 60)
            self.assertIsNotNone(wider, "the graph did not widen")
            self.assertGreaterEqual(min(graph_columns(wider, (0, 255, 0))), wider[1] - 100)
            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=5)


class HandEditTest(unittest.TestCase):
    """A hand edit of the settings file while Meridot runs was overwritten by
    the next change made on the page: the file is read again first, the edit
    kept and the change applied over it."""

    def test_a_change_on_the_page_keeps_an_edit_made_by_hand(self):
        green = (0, 255, 0)
        with Desktop() as d:
            d.write_settings(SETTINGS)
            proc = d.start_meridot(env=pages.A11Y_ENV)
            item = d.find_item(proc.pid)
            t = pages.open_page(d, proc, item, "Settings", "Settings").tree
            with open(d.settings_path) as f:
                text = f.read()
            with open(d.settings_path, "w") as f:  # in place, as an editor may save
                f.write(text.replace("cpuPercent=#FF0000", "cpuPercent=#00FF00").replace("swapUsed=false",
                                                                                        "swapUsed=true"))
            pages.click_node(d, t, row_widgets(t, "Memory")["check"])
            self.assertTrue(wait_until(lambda: ("memoryFree", False) in read_items(d)[0], 5), "the change is saved")
            items, colours = read_items(d)
            self.assertEqual(colours["cpuPercent"], "#00FF00", "the hand edit is kept")
            self.assertIn(("swapUsed", True), items)
            picture = wait_until(lambda: (lambda p: p if p and colour_columns(p, green) else None)(
                label_picture(d, item)), 5)
            self.assertIsNotNone(picture, "the label shows the colour set by hand")
            self.assertEqual(colour_columns(picture, BLUE), [], "and the display switched off on the page is gone")


def scroll_to_row(d, proc, found, turns=24):
    """pages.scroll_to over every widget of the page, showing or not: once the page is scrolled further
    than the viewport is high, the toolkit reports the viewport itself as not showing, and with it every
    row in it. The rows keep their true places, so `found` checks that a row lies in view itself."""
    for _ in range(turns + 1):
        t = pages.tree(d, proc, hidden=True)
        if found(t) is not None:
            return t
        window = popup.popup_window(d, proc.pid)
        if window is None:
            return None
        x, y, w, h = d.window_geometry(window)
        d.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "5"])
        time.sleep(0.2)
    return None


def choose(d, proc, field, entry):
    """Opens the combo box of the row labelled `field` with a click and clicks its entry `entry`."""
    _, top, _, height = d.window_geometry(popup.popup_window(d, proc.pid))

    def in_view(t):
        # Wholly above the page's footer (its separator lies a few pixels over Apply), not only showing at
        # the foot of the scrolled rows, and below the page's title.
        label = t.find("label", field)
        apply = restart_button(t)
        footer = t.nodes[apply]["y"] - 16 if apply is not None else top + height * 3 // 4
        return label if label is not None and top + 50 < t.nodes[label]["y"] and t.nodes[label]["y"] + 40 < footer \
            else None

    t = scroll_to_row(d, proc, in_view)
    if t is None:
        raise AssertionError("no row %r on the page" % field)
    label = t.find("label", field)
    combo = [k for k in t.children(t.parent(label)) if t.nodes[k]["role"] == "combo box"][0]
    pages.click_node(d, t, combo)
    t = pages.wait_tree(d, proc, lambda t: t.find("menu item", entry) is not None, 5)
    if t is None:
        raise AssertionError("the list of %r did not open" % field)
    pages.click_node(d, t, t.find("menu item", entry))

    def chosen(t):
        label = t.find("label", field)
        return label is not None and any(t.nodes[k]["role"] == "combo box" and t.name(k) == entry
                                         for k in t.children(t.parent(label)))
    if wait_until(lambda: chosen(pages.tree(d, proc, hidden=True)), 5) is None:
        raise AssertionError("%r does not show %r" % (field, entry))


class ThemeAndPanelStyleTest(unittest.TestCase):
    def test_each_theme_entry_is_stored_and_shown(self):
        with Desktop() as d:
            d.write_settings("[general]\ntheme=light\n")
            proc = d.start_meridot(env=pages.A11Y_ENV)
            item = d.find_item(proc.pid)
            pages.open_page(d, proc, item, "Settings", "Settings")
            # No portal and the toolkit's default theme: automatic is light here.
            for entry, stored, dark in (("Dark", "dark", True), ("Light", "light", False),
                                        ("Dark", "dark", True), ("Automatic", "auto", False)):
                with self.subTest(entry=entry):
                    choose(d, proc, "Theme:", entry)
                    self.assertTrue(wait_until(lambda: d.stored("general", "theme") == stored, 5),
                                    "stored: %r" % d.stored("general", "theme"))
                    time.sleep(0.5)  # the new style's paint
                    window = popup.popup_window(d, proc.pid)
                    self.assertIsNotNone(window, "the popup closed")
                    x, y, w, h = d.window_geometry(window)
                    shot = d.screenshot("settings-theme-%s" % stored, crop=(x, y, w, h))
                    background = pixel(shot, w // 2, 3)  # above the header, inside the border
                    if dark:
                        self.assertEqual(background, "#2D2D2D")
                    else:
                        self.assertTrue(is_light(background), background)
            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=5)

    def test_each_panel_style_entry_is_stored_and_presented(self):
        with Desktop() as d:
            d.write_settings("[general]\ntheme=light\n")
            proc = d.start_meridot(env=pages.A11Y_ENV)
            item = d.find_item(proc.pid)
            pages.open_page(d, proc, item, "Settings", "Settings")

            def presentation():
                """("wide" or "square", the label text, the title) of the item as the host shows it."""
                picture = label_picture(d, item)
                if picture is None:
                    return None
                shape = "wide" if picture[1] > picture[2] else "square" if picture[1] == picture[2] else "tall"
                return shape, d.item_property(item, "XAyatanaLabel"), d.item_property(item, "Title")

            # The Ayatana host draws the label's text beside the icon: compact is a square and the text;
            # automatic is the wide picture there. Automatic is left out of the file.
            for entry, stored, shape in (("Compact", "compact", "square"), ("Wide picture", "wide", "wide"),
                                         ("Compact", "compact", "square"), ("Automatic", None, "wide")):
                with self.subTest(entry=entry):
                    choose(d, proc, "Panel style:", entry)
                    self.assertTrue(wait_until(lambda: d.stored("general", "panelStyle") == stored, 5),
                                    "stored: %r" % d.stored("general", "panelStyle"))
                    shown = wait_until(lambda: (lambda p: p if p and p[0] == shape else None)(presentation()), 6)
                    self.assertIsNotNone(shown, "shown: %r" % (presentation(),))
                    _, text, title = shown
                    if shape == "square":
                        self.assertRegex(text, r"\d")
                        self.assertEqual(title, "Meridot: " + text)
                    else:
                        self.assertEqual((text, title), ("", "Meridot"))
            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=5)


class WarningControlsTest(unittest.TestCase):
    def test_a_warning_level_hide_below_and_the_notifications_switch_reach_the_file(self):
        with Desktop() as d:
            d.write_settings("[general]\ntheme=light\n")
            proc = d.start_meridot(env=pages.A11Y_ENV)
            item = d.find_item(proc.pid)
            pages.open_page(d, proc, item, "Settings", "Settings")
            choose(d, proc, "Temperature warning at:", "70 \u00b0C")
            self.assertTrue(wait_until(lambda: d.stored("general", "temperatureWarning") == "70", 5),
                            "stored: %r" % d.stored("general", "temperatureWarning"))
            choose(d, proc, "Hide temperature below:", "50 \u00b0C")
            self.assertTrue(wait_until(lambda: d.stored("general", "temperatureHideBelow") == "50", 5))

            name = "Desktop notification when a warning starts"

            def in_view(t):
                check, apply = t.find("check box", name), restart_button(t)
                if check is None or apply is None:
                    return None
                # Above the footer's separator, 7 pixels over Apply.
                box = t.nodes[check]
                return check if 0 < box["y"] and box["y"] + box["h"] <= t.nodes[apply]["y"] - 7 else None
            t = scroll_to_row(d, proc, in_view)
            self.assertIsNotNone(t, "the switch is named for screen readers, and scrolled into view")
            pages.click_node(d, t, t.find("check box", name))
            self.assertTrue(wait_until(lambda: d.stored("general", "notifications") == "true", 5))
            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=5)


class LaunchAtLoginTest(unittest.TestCase):
    def test_the_icon_follows_the_check_box(self):
        with Desktop() as d:
            d.write_settings(SETTINGS)
            proc = d.start_meridot(env=pages.A11Y_ENV)
            item = d.find_item(proc.pid)
            pages.open_page(d, proc, item, "Settings", "Settings")
            name = "Launch at Login"
            entry = os.path.join(d.home, ".config", "autostart", "Meridot.desktop")

            def in_view(t):
                check, apply = t.find("check box", name), restart_button(t)
                if check is None or apply is None:
                    return None
                box = t.nodes[check]
                return check if 0 < box["y"] and box["y"] + box["h"] <= t.nodes[apply]["y"] - 7 else None

            def icon(t, shot_name):
                # The icon stands before the row's label, 10 pixels away.
                label = t.nodes[t.find("label", name)]
                window = popup.popup_window(d, proc.pid)
                wx, wy, _, _ = d.window_geometry(window)
                box = (label["x"] - 10 - 16, label["y"], 16, label["h"])
                shot = d.screenshot(shot_name, crop=d.window_geometry(window))
                return colours_in(shot, (box[0] - wx, box[1] - wy, box[2], box[3]))

            t = scroll_to_row(d, proc, in_view)
            self.assertIsNotNone(t, "the launch row is not in view")
            off = icon(t, "settings-launch-off")
            pages.click_node(d, t, t.find("check box", name))
            self.assertTrue(wait_until(lambda: os.path.exists(entry), 5), "no autostart entry")
            time.sleep(0.3)  # the new icon's paint
            on = icon(pages.tree(d, proc, hidden=True), "settings-launch-on")
            self.assertNotEqual(on, off, "the icon stayed as it was")
            pages.click_node(d, t, t.find("check box", name))
            self.assertTrue(wait_until(lambda: not os.path.exists(entry), 5))
            time.sleep(0.3)
            self.assertEqual(icon(pages.tree(d, proc, hidden=True), "settings-launch-off-again"), off)
            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=5)


class LanguageApplyTest(unittest.TestCase):
    def choose_language(self, d, proc, name):
        # Below the display rows, which may fill the popup's height.
        t = pages.scroll_to(d, proc, lambda t: t.find("combo box", lambda n: n in ("Automatic", "English", "Deutsch")))
        self.assertIsNotNone(t, "no language box on the page")
        pages.click_node(d, t, t.find("combo box", lambda n: n in ("Automatic", "English", "Deutsch")))
        t = pages.wait_tree(d, proc, lambda t: t.find("menu item", name) is not None, 5)
        self.assertIsNotNone(t, "the language list did not open")
        pages.click_node(d, t, t.find("menu item", name))
        self.assertIsNotNone(pages.wait_tree(d, proc, lambda t: t.find("combo box", name) is not None, 5))

    def test_apply_restarts_in_the_new_language_only_when_it_changed(self):
        with Desktop() as d:
            proc = d.start_meridot(env=pages.A11Y_ENV)
            item = d.find_item(proc.pid)
            restarted = None
            try:
                t = pages.open_page(d, proc, item, "Settings", "Settings").tree
                with self.subTest("the same language does nothing"):
                    button = restart_button(t)
                    self.assertEqual(t.name(button), "Restart in English")
                    self.assertFalse(t.nodes[button]["sensitive"], "nothing to restart for")
                    pages.click_node(d, t, button)
                    time.sleep(1.5)
                    self.assertIsNone(proc.poll())
                    self.assertFalse(os.path.exists(d.settings_path))

                with self.subTest("changing the box alone does nothing but name the restart"):
                    self.choose_language(d, proc, "Deutsch")
                    time.sleep(0.5)
                    self.assertFalse(os.path.exists(d.settings_path))
                    t = pages.wait_tree(d, proc, lambda t: t.find("push button", "Restart in Deutsch"), 5)
                    self.assertIsNotNone(t, "the button does not name the language")
                    self.assertTrue(t.nodes[t.find("push button", "Restart in Deutsch")]["sensitive"])

                with self.subTest("apply with another language"):
                    t = pages.tree(d, proc)
                    pages.click_node(d, t, t.find("push button", "Restart in Deutsch"))
                    self.assertEqual(proc.wait(timeout=5), 0)
                    with open(d.settings_path) as f:
                        self.assertIn("language=de\n", f.read())

                    def new_item():
                        for entry in d.registered_items():
                            try:
                                pid = d.pid_of(entry.split("/")[0])
                            except Exception:
                                continue
                            if pid != proc.pid:
                                return pid, d.find_item(pid)
                        return None

                    found = wait_until(new_item, 5)
                    self.assertIsNotNone(found, "no new Meridot registered")
                    restarted = found[0]
                    self.assertEqual(d.menu_labels(found[1])[:4],
                                     ["CPU", "GPU", "Speicher und Netzwerk", "Alle Prozesse"])
                    with open(d.lock_path) as f:
                        self.assertEqual(f.read(), str(restarted))
            finally:
                if restarted and processes.live_pid(restarted):
                    os.kill(restarted, signal.SIGTERM)
                    wait_until(lambda: not processes.live_pid(restarted), 5)
                if proc.poll() is None:
                    proc.kill()
                    proc.wait()


if __name__ == "__main__":
    harness.main()
