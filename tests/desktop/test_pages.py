"""The popup's CPU, GPU, process, help and about pages, opened through the
indicator menu and read from the accessibility tree as a screen reader sees
them; screenshots of every page in several languages and both themes."""

import os
import re
import signal
import time
import unittest

import harness
from harness import Desktop, pages, popup, processes, wait_until

# Our pid in the name: a run beside this one lists its own busy child on the same page.
BUSY = "mdt-busy-%d" % (os.getpid() % 100000)

PAGES = ["CPU", "GPU", "Memory and Network", "All Processes", "My Processes", "Help", "About", "Settings"]
GERMAN_PAGES = ["CPU", "GPU", "Speicher und Netzwerk", "Alle Prozesse", "Meine Prozesse", "Hilfe", "Info", "Einstellungen"]


def cpu_count():
    with open("/proc/stat") as f:
        return sum(1 for line in f if re.match(r"cpu\d", line))


def usage_label(t):
    found = t.find("label", lambda n: n.startswith("CPU: "))
    return t.name(found) if found is not None else None


class CPUAndGPUPagesTest(unittest.TestCase):
    def test_cpu_page_shows_one_bar_per_cpu_and_refreshes(self):
        with Desktop() as d:
            proc = d.start_meridot(env=pages.A11Y_ENV)
            item = d.find_item(proc.pid)
            t = pages.open_page(d, proc, item, "CPU", "CPU").tree
            cpus = cpu_count()

            def percents_of(t):
                return [n for n in t.names() if re.match(r"^\d+%$", n)]

            def whole(t):
                # The bars are rebuilt on every sample; a snapshot taken in the
                # middle of that holds only some of them.
                return len(t.find_all("drawing area")) == cpus and len(percents_of(t)) == cpus

            t = pages.wait_tree(d, proc, whole, 10)
            self.assertIsNotNone(t, "the CPU page never showed one bar per CPU")
            self.assertIn("%d Cores" % cpus, t.names())
            self.assertRegex(usage_label(t), r"^CPU: \d+\.\d%$")
            headers = [n for n in t.names() if re.match(r"^(CPU Cores|Physical|Logical) \(\d+\)$", n)]
            self.assertTrue(headers in (["CPU Cores (%d)" % cpus], ) or
                            (len(headers) == 2 and headers[0].startswith("Physical")), headers)
            percents = percents_of(t)

            # While the page is open it follows the 2-second samples.
            first = (usage_label(t), percents)
            changed = pages.wait_tree(d, proc, lambda t: whole(t) and (usage_label(t), percents_of(t)) != first, 12)
            self.assertIsNotNone(changed, "the CPU page did not refresh")
            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=5)

    def test_gpu_page_shows_a_bar_per_gpu_or_one_line_without_a_bar(self):
        with Desktop() as d:
            proc = d.start_meridot(env=pages.A11Y_ENV)
            item = d.find_item(proc.pid)
            pages.open_page(d, proc, item, "GPU", "GPU")
            def gpu_rows(t):
                # A utilisation row: the name "GPU", a bar and a percentage.
                rows = [t.parent(i) for i in t.find_all("label", "GPU")]
                return [r for r in rows if [t.nodes[k]["role"] for k in t.children(r)] ==
                        ["label", "drawing area", "label"]]

            lines = ("GPU data not available", "No GPU detected")
            t = pages.wait_tree(d, proc, lambda t: gpu_rows(t) or t.find("label", lambda n: n in lines), 10)
            self.assertIsNotNone(t)
            if t.find("label", lambda n: n in lines) is not None:
                self.assertEqual(t.find_all("drawing area"), [], "a bar beside the no-GPU line")
            for row in gpu_rows(t):
                self.assertRegex(t.name(t.children(row)[2]), r"^\d+%$")
            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=5)


class GPUPageUpdatesTest(unittest.TestCase):
    """An NVIDIA card played by the stand-in nvidia-smi, whose answers the test changes between two
    samples: the open GPU page must follow them."""

    def test_gpu_page_follows_the_card_between_updates(self):
        with Desktop() as d:
            data = os.path.join(d.tmp, "nvidia")
            os.makedirs(data)

            def card(gpu, memory, video):
                with open(os.path.join(data, "utilization.csv.new"), "w") as f:
                    f.write("%d, %d, %d\n" % (gpu, memory, video))
                os.replace(os.path.join(data, "utilization.csv.new"), os.path.join(data, "utilization.csv"))

            with open(os.path.join(data, "names.csv"), "w") as f:
                f.write("NVIDIA GeForce RTX 3060\n")
            card(17, 5, 0)
            tools = os.path.join(harness.SOURCE_DIR, "tests", "tools", "nvidia")
            env = dict(pages.A11Y_ENV, PATH=tools + ":" + os.environ["PATH"], NVIDIA_SMI_STANDIN_DATA=data)
            proc = d.start_meridot(env=env)
            item = d.find_item(proc.pid)
            pages.open_page(d, proc, item, "GPU", "GPU")

            def rows(t):
                """{row name: its percentage} of the page's bar rows (a name, a bar, a percentage)."""
                found = {}
                for box in {t.parent(i) for i in t.find_all("drawing area")}:
                    kids = t.children(box)
                    if [t.nodes[k]["role"] for k in kids] == ["label", "drawing area", "label"]:
                        found[t.name(kids[0])] = t.name(kids[2])
                return found

            t = pages.wait_tree(d, proc, lambda t: rows(t) == {"GPU": "17%", "Memory": "5%"}, 10)
            self.assertIsNotNone(t, "first sample: %r" % rows(pages.tree(d, proc)))
            self.assertTrue(any("3060" in n for n in t.names()), "the card's name is shown")

            card(64, 30, 12)
            t = pages.wait_tree(d, proc, lambda t: rows(t) == {"GPU": "64%", "Memory": "30%", "Video": "12%"}, 10)
            self.assertIsNotNone(t, "the page did not follow the card: %r" % rows(pages.tree(d, proc)))
            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=5)


class ProcessPagesTest(unittest.TestCase):
    def test_busy_child_appears_near_the_top_with_its_share(self):
        busy = processes.busy_child(BUSY)
        started = (time.monotonic(), processes.cpu_seconds(busy.pid))
        try:
            with Desktop() as d:
                proc = d.start_meridot(env=pages.A11Y_ENV)
                item = d.find_item(proc.pid)
                for menu in ("All Processes", "My Processes"):
                    with self.subTest(page=menu):
                        pages.open_page(d, proc, item, menu, menu)

                        # The child's own CPU clock beside each look at the page: the share the page
                        # shows is what the child had over the scan's five seconds, which on a loaded
                        # machine of two cores can be far from the 100 it asks for.
                        clock = [started]

                        def busy_row(t):
                            clock.append((time.monotonic(), processes.cpu_seconds(busy.pid)))
                            found = [row["texts"] for row in t.table_rows() if row["texts"][2] == BUSY]
                            if not found:
                                return None
                            cells = found[0]
                            try:
                                return cells if float(cells[5]) > 0 else None
                            except ValueError:
                                return None

                        # The first sample after opening is the baseline; the next (5 s on) has the share.
                        t = pages.wait_tree(d, proc, busy_row, 20)
                        self.assertIsNotNone(t, "the busy child did not show up")
                        position, pid, name, user, memory, cpu, command = busy_row(t)
                        self.assertTrue(command)
                        now, spent = clock[-1]
                        # The latest look at least a scan's length before (the child's start at the latest).
                        then, spent_then = ([(w, c) for w, c in clock if now - w >= 4.5] or clock)[-1 if now - clock[0][0] >= 4.5 else 0]
                        had = (spent - spent_then) / max(now - then, 0.1) * 100
                        self.assertLessEqual(int(position), 10)
                        self.assertEqual(int(pid), busy.pid)
                        self.assertLess(abs(float(cpu) - had), 25, "the page's share against the child's own %.0f" % had)
                        self.assertRegex(memory, r"^\d+M$|^\d+\.\dG$")
                        self.assertTrue(user)
                        # The CPU column is the sort key: its header carries the mark.
                        self.assertIsNotNone(t.find("table column header", lambda n: n.endswith(" \u25bc")))
                proc.send_signal(signal.SIGTERM)
                proc.wait(timeout=5)
        finally:
            processes.end_child(busy)

    def test_names_are_shown_as_plain_text(self):
        odd = processes.busy_child("<b>mdt</b>&amp")
        try:
            with Desktop() as d:
                proc = d.start_meridot(env=pages.A11Y_ENV)
                item = d.find_item(proc.pid)
                pages.open_page(d, proc, item, "My Processes", "My Processes")
                t = pages.wait_tree(d, proc, lambda t: "<b>mdt</b>&amp" in [r["texts"][2] for r in t.table_rows()], 20)
                self.assertIsNotNone(t, "the name was not shown literally")
                proc.send_signal(signal.SIGTERM)
                proc.wait(timeout=5)
        finally:
            processes.end_child(odd)

    def test_header_click_moves_the_sort_mark(self):
        with Desktop() as d:
            proc = d.start_meridot(env=pages.A11Y_ENV)
            item = d.find_item(proc.pid)
            t = pages.open_page(d, proc, item, "All Processes", "All Processes").tree
            marks = lambda t: [t.name(i) for i in t.find_all("table column header")
                               if t.name(i) in ("Process", "User", "Mem", "CPU%")
                               or t.name(i).endswith((" \u25b2", " \u25bc"))]
            self.assertEqual(marks(t), ["Process", "User", "Mem", "CPU% \u25bc"])
            # Texts start from A, figures from the largest.
            steps = [("Process", ["Process \u25b2", "User", "Mem", "CPU%"]),
                     ("Process \u25b2", ["Process \u25bc", "User", "Mem", "CPU%"]),
                     ("User", ["Process", "User \u25b2", "Mem", "CPU%"])]
            for click, expected in steps:
                pages.click_node(d, t, t.find("table column header", click))
                t = pages.wait_tree(d, proc, lambda t: marks(t) == expected, 5)
                self.assertIsNotNone(t, "after clicking %r" % click)
            # Sorted by user, A to Z whatever the case: the rows' user column never falls.
            def users(t):
                return [row["texts"][3].casefold() for row in t.table_rows() if row["texts"][0].isdigit()]
            t = pages.wait_tree(d, proc, users, 10)
            self.assertIsNotNone(t, "no rows")
            users = users(t)
            self.assertTrue(users)
            self.assertEqual(users, sorted(users))
            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=5)


class HelpPageTest(unittest.TestCase):
    def test_copy_puts_the_help_text_on_the_clipboard(self):
        with Desktop() as d:
            proc = d.start_meridot(env=pages.A11Y_ENV)
            item = d.find_item(proc.pid)
            pages.open_page(d, proc, item, "Help", "Help")
            t = pages.tree(d, proc, hidden=True)  # the sections scrolled out of view too
            copy = t.find("push button", "Copy")
            self.assertIsNotNone(copy)
            page = t.parent(t.parent(copy))
            # The sections: a title label followed by its text, in a box each.
            shown = []
            for title in t.find_all("label", within=page):
                box = t.parent(title)
                kids = t.children(box)
                if len(kids) == 2 and kids[0] == title and all(t.nodes[k]["role"] == "label" for k in kids):
                    shown.append((t.name(kids[0]), t.name(kids[1])))
            self.assertEqual(len(shown), 8, shown)
            expected = "\n\n".join("[%s]\n%s" % s for s in shown)

            pages.click_node(d, t, copy)
            clicked = time.monotonic()
            self.assertIsNotNone(pages.wait_tree(d, proc, lambda t: t.find("push button", "Copied!") is not None, 3))
            text = d.run(["xclip", "-o", "-selection", "clipboard"], timeout=10).stdout
            self.assertEqual(text, expected)
            self.assertTrue(text.startswith("[Panel Display]\n"))
            self.assertTrue(text.endswith("red (>80°)."))
            back = pages.wait_tree(d, proc, lambda t: t.find("push button", "Copy") is not None, 5)
            self.assertIsNotNone(back)
            self.assertGreater(time.monotonic() - clicked, 1.5)
            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=5)


class ScreenshotsTest(unittest.TestCase):
    """Every page for the eye: English and German in both themes, the settings
    page in a right-to-left language and in Japanese."""

    CASES = [
        ("en", "light", PAGES), ("en", "dark", PAGES),
        ("de", "light", GERMAN_PAGES), ("de", "dark", GERMAN_PAGES),
        ("ar", "light", None), ("ja", "dark", None),
    ]

    def test_screenshots_of_every_page(self):
        busy = processes.busy_child("mdt-shown")
        try:
            with Desktop() as d:
                for language, theme, labels in self.CASES:
                    with self.subTest(language=language, theme=theme):
                        d.write_settings("[general]\ntheme=%s\nlanguage=%s\n" % (theme, language))
                        proc = d.start_meridot(env=pages.A11Y_ENV)
                        item = d.find_item(proc.pid)
                        menu = d.menu_labels(item)
                        chosen = labels or [menu[7]]
                        if labels:
                            self.assertEqual(menu[:8], labels)
                        for label in chosen:
                            pages.open_page(d, proc, item, label, label)
                            # Process pages wait for their first rows; the others for one refresh.
                            if label in (menu[3], menu[4]):
                                pages.wait_tree(d, proc, lambda t: len(t.table_rows()) > 5, 15)
                            time.sleep(2.2)
                            index = menu.index(label)
                            path = popup.popup_screenshot(d, proc.pid, "page-%s-%s-%d-%s" % (
                                language, theme, index, ["cpu", "gpu", "memoryNetwork", "processes", "myProcesses",
                                                         "help", "about", "settings"][index]))
                            self.assertGreater(os.path.getsize(path), 0)
                        proc.send_signal(signal.SIGTERM)
                        self.assertEqual(proc.wait(timeout=5), 0)
        finally:
            processes.end_child(busy)


if __name__ == "__main__":
    harness.main()
