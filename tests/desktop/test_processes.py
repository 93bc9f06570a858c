"""Terminate and kill from the process page, driven with real clicks on the
rows and buttons and with keys: the signal reaches the picked child, No goes
back, a second click on the selected row clears the selection; whole names of
programs whose comm the kernel cut, their command lines in a cell and a long
one whole in its tooltip inside the screen, the search field, the right-click menu, Delete and Shift+Delete; rows focused
and chosen from the keyboard and read as their cells; the memory sort over
every process; and that a signal reaches only what is listed: a pick that
ends with its row or the popup, the question with pid and user, the killed
row gone at once with the focus beside it, another user's process refused
on the page in its language."""

import os
import pwd
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import harness
from harness import Desktop, pages, popup, processes, wait_until

PAGE = "My Processes"
# Our pid in the names, so that a run beside this one (its children are listed
# on the same page) cannot be mistaken for ours.
TAG = "-%d" % (os.getpid() % 100000)
TERM, KILL, KEEP, SPARE = ("mdt-" + base + TAG for base in ("term", "kill", "keep", "spare"))


def question(verb, name, pid):
    """The action bar's question before a signal: the process, its pid and its user (ours)."""
    return "%s %s (pid %d, user %s)?" % (verb, name, pid, pwd.getpwuid(os.getuid()).pw_name)


def row_cells(t, name):
    """(index of the name cell, [position, pid, name, user, memory, cpu, command]) of the table's row in sight
    (where a click lands on it) that shows the process `name`, or None."""
    for row in t.table_rows():
        if row["texts"][2] == name and row["in_sight"]:
            return row["cells"][2], row["texts"]
    return None


def in_bar(t, index):
    """Whether the widget sits beside a label: in the action bar, not in the right-click menu."""
    return any(t.nodes[k]["role"] == "label" for k in t.children(t.parent(index)))


def action_bar(t):
    """(text, [button names]) of the showing action bar, or None when it is hidden."""
    buttons = [b for b in t.find_all("push button", lambda n: n in ("Terminate", "Kill", "Yes", "No"))
               if in_bar(t, b)]
    if not buttons:
        return None
    bar = t.parent(buttons[0])
    kids = t.children(bar)
    text = [t.name(k) for k in kids if t.nodes[k]["role"] == "label"]
    return (text[0] if text else ""), [t.name(k) for k in kids if t.nodes[k]["role"] == "push button"]


class ProcessActionsTest(unittest.TestCase):
    def setUp(self):
        # Distinct loads keep the four rows in one order from rebuild to rebuild,
        # so that a row found in one snapshot is still there when it is clicked.
        loads = {TERM: 0.9, KILL: 0.7, KEEP: 0.5, SPARE: 0.3}
        self.children = {name: processes.busy_child(name, duty=duty) for name, duty in loads.items()}

    def tearDown(self):
        for child in self.children.values():
            processes.end_child(child)

    def select(self, d, proc, name):
        """Clicks the child's row until the bar shows that child; returns the tree."""
        pid = self.children[name].pid
        for _ in range(5):
            t = pages.wait_tree(d, proc, lambda t: row_cells(t, name), 20)
            self.assertIsNotNone(t, "%s is not listed" % name)
            pages.click_node(d, t, row_cells(t, name)[0])
            t = pages.wait_tree(d, proc, lambda t: action_bar(t) is not None, 3)
            if t and action_bar(t) == ("%s (%d)" % (name, pid), ["Terminate", "Kill"]):
                return t
        self.fail("could not select %s" % name)

    def press(self, d, proc, button, expected_bar):
        t = pages.wait_tree(d, proc, lambda t: t.find("push button", button) is not None, 5)
        self.assertIsNotNone(t, "no %s button" % button)
        pages.click_node(d, t, t.find("push button", button))
        t = pages.wait_tree(d, proc, lambda t: action_bar(t) == expected_bar, 5)
        self.assertIsNotNone(t, "after %s the bar is not %r" % (button, expected_bar))
        return t

    def test_terminate_kill_no_and_deselect(self):
        with Desktop() as d:
            proc = d.start_meridot(env=pages.A11Y_ENV)
            item = d.find_item(proc.pid)
            t = pages.open_page(d, proc, item, PAGE, PAGE).tree
            term, kill, keep = (self.children[n] for n in (TERM, KILL, KEEP))
            # Our four children only: on a busy machine the other busy processes would push them
            # below the fold, where no click can reach them.
            x, y = t.centre(t.find("text"))
            d.run(["xdotool", "mousemove", str(x), str(y)])  # the keys go where the pointer is
            type_text(d, TAG)

            with self.subTest("terminate, then yes"):
                self.select(d, proc, TERM)
                self.press(d, proc, "Terminate", (question("Terminate", TERM, term.pid), ["Yes", "No"]))
                self.press(d, proc, "Yes", None)
                self.assertEqual(term.wait(timeout=5), -signal.SIGTERM)

            with self.subTest("kill, no, kill, yes"):
                self.select(d, proc, KILL)
                self.press(d, proc, "Kill", (question("Kill", KILL, kill.pid), ["Yes", "No"]))
                self.press(d, proc, "No", ("%s (%d)" % (KILL, kill.pid), ["Terminate", "Kill"]))
                self.assertIsNone(kill.poll())
                self.press(d, proc, "Kill", (question("Kill", KILL, kill.pid), ["Yes", "No"]))
                self.press(d, proc, "Yes", None)
                self.assertEqual(kill.wait(timeout=5), -signal.SIGKILL)

            with self.subTest("the selected row again clears the selection"):
                # The busy children swap places whenever the table is rebuilt (every
                # 5 s), so a click can land on a row that has just moved: then the
                # bar names another child, and the round is repeated.
                for _ in range(5):
                    self.select(d, proc, KEEP)
                    t = pages.wait_tree(d, proc, lambda t: row_cells(t, KEEP), 5)
                    pages.click_node(d, t, row_cells(t, KEEP)[0])
                    t = pages.wait_tree(d, proc, lambda t: action_bar(t) is None or KEEP not in action_bar(t)[0], 5)
                    if t and action_bar(t) is None:
                        break
                else:
                    self.fail("a second click on the selected row did not clear the selection")
                self.assertIsNone(keep.poll())

            with self.subTest("another row during a confirmation takes the selection"):
                self.select(d, proc, KEEP)
                self.press(d, proc, "Terminate", (question("Terminate", KEEP, keep.pid), ["Yes", "No"]))
                self.select(d, proc, SPARE)  # waits for "<name> (pid)" with Terminate and Kill
                self.assertIsNone(keep.poll())
                self.assertIsNone(self.children[SPARE].poll())

            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=5)


def key(d, *keys):
    d.run(["xdotool", "key", "--delay", "60"] + list(keys))
    time.sleep(0.3)


def type_text(d, text):
    d.run(["xdotool", "type", "--delay", "60", "--", text])
    time.sleep(0.3)


def shown_names(t):
    """The name cells of the table's rows in sight, top to bottom."""
    return [row["texts"][2] for row in t.table_rows()]


def row_count(t):
    """The number of rows a screen reader is told the table has, when it agrees with the count above
    the table ("N processes"); otherwise None."""
    table = t.table()
    if table is None:
        return None
    rows = t.nodes[table]["rows"]
    said = "1 process" if rows == 1 else "%d processes" % rows
    return rows if t.find("label", said) is not None else None


def tooltip_window(d, proc, t, index):
    """(x, y, w, h) of the tooltip window that shows while the pointer rests on node `index`, or None.
    Read from X: the accessibility bus does not carry the toolkit's tooltips."""
    x, y = t.centre(index)
    d.run(["xdotool", "mousemove", str(x), str(y)])
    time.sleep(0.3)
    d.run(["xdotool", "mousemove", str(x + 1), str(y)])  # a motion within the row, as a hand makes

    def shown():
        ids = d.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(proc.pid)], check=False).stdout.split()
        for window in ids:
            if "TOOLTIP" in popup.window_type(d, window):
                try:
                    return d.window_geometry(window)
                except (subprocess.CalledProcessError, KeyError):
                    continue
        return None

    return wait_until(shown, 5, 0.2)


class LongCommandLineTest(unittest.TestCase):
    """A child whose command line runs to some 3,000 characters: the row's command cell holds
    all of it for a screen reader, and its tooltip shows it whole on many lines inside the screen."""

    def setUp(self):
        self.name = "mdt-long" + TAG
        self.parts = ["/opt/mdt/lib/part-%03d.jar" % n for n in range(120)]
        self.child = subprocess.Popen(["/usr/bin/python3", "-c",
                                       "import sys, time\n"
                                       "open('/proc/self/comm', 'w').write(sys.argv[1])\n"
                                       "time.sleep(300)\n", self.name] + self.parts)

    def tearDown(self):
        processes.end_child(self.child)

    def test_the_whole_command_line_is_a_cell_and_the_tooltip_holds_it_on_screen(self):
        self.assertTrue(wait_until(lambda: comm_of(self.child.pid) == self.name, 5))
        with Desktop() as d:
            proc = d.start_meridot(env=pages.A11Y_ENV)
            item = d.find_item(proc.pid)
            t = pages.open_page(d, proc, item, PAGE, PAGE).tree
            x, y = t.centre(t.find("text"))
            d.run(["xdotool", "mousemove", str(x), str(y)])  # the keys go where the pointer is
            type_text(d, self.name)
            t = pages.wait_tree(d, proc, lambda t: shown_names(t) == [self.name], 15)
            self.assertIsNotNone(t, "the search showed %s" % shown_names(pages.tree(d, proc)))
            index, cells = row_cells(t, self.name)
            self.assertTrue(cells[6].startswith("/usr/bin/python3 -c import sys, time?"), cells[6][:80])
            self.assertTrue(cells[6].endswith(" " + " ".join(self.parts)), "the command cell is cut: ...%s" % cells[6][-80:])

            tip = tooltip_window(d, proc, t, index)
            self.assertIsNotNone(tip, "no tooltip over the row")
            shot = d.screenshot("process-command-tooltip", crop=tip)
            tx, ty, tw, th = tip
            line = t.nodes[index]["h"]
            self.assertGreater(th, 12 * line, "the tooltip holds a few lines only (%s, %s)" % (tip, shot))
            self.assertTrue(0 <= tx and tx + tw <= 1920 and 0 <= ty and ty + th <= 1080, "off the screen: %s" % (tip,))

            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=5)


class SearchNamesAndKeysTest(unittest.TestCase):
    """Two children whose program names run past the kernel's 15 bytes: both have
    the comm "mdt-whole-name-", which the kill still checks, while the rows show
    the whole names."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="mdt-")
        self.names = {}
        self.children = {}
        for word in ("alpha", "bravo"):
            name = "mdt-whole-name-%s%s" % (word, TAG)
            link = os.path.join(self.dir, name)
            os.symlink(shutil.which("sleep"), link)
            self.names[word] = name
            self.children[word] = subprocess.Popen([link, "300"])

    def tearDown(self):
        for child in self.children.values():
            processes.end_child(child)
        shutil.rmtree(self.dir, ignore_errors=True)

    def test_whole_names_search_keys_and_menu(self):
        alpha, bravo = self.names["alpha"], self.names["bravo"]
        def comm(pid):
            with open("/proc/%d/comm" % pid) as f:
                return f.read().strip()
        for child in self.children.values():
            # Until the child has run exec it still bears our own comm.
            wait_until(lambda: comm(child.pid) == "mdt-whole-name-", 5)
            self.assertEqual(comm(child.pid), "mdt-whole-name-")
        with Desktop() as d:
            proc = d.start_meridot(env=pages.A11Y_ENV)
            item = d.find_item(proc.pid)
            t = pages.open_page(d, proc, item, PAGE, PAGE).tree
            x, y = t.centre(t.find("table column header", lambda n: n.startswith("CPU%")))
            d.run(["xdotool", "mousemove", str(x), str(y + 120)])  # the keys go where the pointer is

            with self.subTest("typing searches name and command line, ignoring case"):
                type_text(d, "WHOLE-NAME-")  # both, and the case does not matter
                t = pages.wait_tree(d, proc, lambda t: sorted(shown_names(t)) == [alpha, bravo], 10)
                self.assertIsNotNone(t, "the search showed %s" % shown_names(pages.tree(d, proc)))
                label, cells = row_cells(t, alpha)
                self.assertEqual(int(cells[1]), self.children["alpha"].pid)
                self.assertEqual(cells[6], os.path.join(self.dir, alpha) + " 300", "the command line is a cell of the row")
                x, y = t.centre(t.find("text"))
                d.run(["xdotool", "mousemove", str(x), str(y)])  # back where the keys go

            with self.subTest("Escape clears the search, and then closes the popup"):
                key(d, "Escape")
                t = pages.wait_tree(d, proc, lambda t: (row_count(t) or 0) > 2, 5)
                self.assertIsNotNone(t, "Escape did not clear the search")
                self.assertEqual(pages.popup_title(t), PAGE)

            with self.subTest("Delete asks to terminate, Shift+Delete to kill; the kill checks comm"):
                type_text(d, "alpha" + TAG)
                t = pages.wait_tree(d, proc, lambda t: shown_names(t) == [alpha], 10)
                self.assertIsNotNone(t)
                pages.click_node(d, t, row_cells(t, alpha)[0])
                pid = self.children["alpha"].pid
                self.assertIsNotNone(pages.wait_tree(d, proc, lambda t: action_bar(t) == (
                    "%s (%d)" % (alpha, pid), ["Terminate", "Kill"]), 5))
                key(d, "Delete")
                self.assertIsNotNone(pages.wait_tree(d, proc, lambda t: action_bar(t) == (
                    question("Terminate", alpha, pid), ["Yes", "No"]), 5))
                self.assertEqual(shown_names(pages.tree(d, proc)), [alpha], "Delete edited the search")
                self.press_yes_or_no(d, proc, "No", ("%s (%d)" % (alpha, pid), ["Terminate", "Kill"]))
                key(d, "shift+Delete")
                self.assertIsNotNone(pages.wait_tree(d, proc, lambda t: action_bar(t) == (
                    question("Kill", alpha, pid), ["Yes", "No"]), 5))
                self.press_yes_or_no(d, proc, "Yes", None)
                self.assertEqual(self.children["alpha"].wait(timeout=5), -signal.SIGKILL)

            with self.subTest("a right click selects the row and opens Terminate and Kill"):
                key(d, "Escape")
                type_text(d, "bravo" + TAG)
                t = pages.wait_tree(d, proc, lambda t: shown_names(t) == [bravo], 10)
                self.assertIsNotNone(t)
                x, y = t.centre(row_cells(t, bravo)[0])
                d.run(["xdotool", "mousemove", str(x), str(y), "click", "3"])
                pid = self.children["bravo"].pid
                t = pages.wait_tree(d, proc, lambda t: action_bar(t) == ("%s (%d)" % (bravo, pid), ["Terminate", "Kill"])
                                    and len(t.find_all(name="Terminate")) == 2, 5)
                self.assertIsNotNone(t, "no menu beside the action bar: %r" % [
                    (n["role"], n["name"]) for n in pages.tree(d, proc).nodes if n["name"] in ("Terminate", "Kill")])
                in_menu = [i for i in t.find_all(name="Terminate") if not in_bar(t, i)]
                self.assertEqual(len(in_menu), 1)
                self.assertEqual(len([i for i in t.find_all(name="Kill") if not in_bar(t, i)]), 1)
                pages.click_node(d, t, in_menu[0])
                self.assertIsNotNone(pages.wait_tree(d, proc, lambda t: action_bar(t) == (
                    question("Terminate", bravo, pid), ["Yes", "No"]), 5))
                self.press_yes_or_no(d, proc, "Yes", None)
                self.assertEqual(self.children["bravo"].wait(timeout=5), -signal.SIGTERM)

            with self.subTest("with an empty search Escape closes the popup"):
                key(d, "Escape")
                self.assertIsNotNone(pages.wait_tree(d, proc, lambda t: (row_count(t) or 0) > 2, 5))
                key(d, "Escape")
                self.assertIsNotNone(pages.wait_tree(d, proc, lambda t: pages.popup_title(t) is None, 5))

            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=5)

    def press_yes_or_no(self, d, proc, button, expected_bar):
        t = pages.wait_tree(d, proc, lambda t: action_bar(t) is not None and button in action_bar(t)[1], 5)
        self.assertIsNotNone(t, "no %s button" % button)
        bar = [b for b in t.find_all("push button", button)]
        pages.click_node(d, t, bar[0])
        self.assertIsNotNone(pages.wait_tree(d, proc, lambda t: action_bar(t) == expected_bar, 5),
                             "after %s the bar is not %r" % (button, expected_bar))


def focused_row(t):
    """(index of the focused row's first cell, the row's place, [its cells]) or None."""
    for place, row in enumerate(t.table_rows()):
        if row["focused"]:
            return row["cells"][0], place, row["texts"]
    return None


def selected_rows(t):
    """The process names of the rows a screen reader is told are selected: by the cells' state, which
    must agree with the table's own selection (its rows and its selected children)."""
    table = t.table()
    if table is None:
        return []
    rows = t.table_rows()
    names = [row["texts"][2] for row in rows if row["selected"]]
    told = t.nodes[table]["selected_rows"]
    if len(told) != len(names) or (t.nodes[table]["selected_children"] == 0) != (not names):
        return ["(the table's selection %r disagrees with its cells)" % told]
    return names


HEADERS = ["#", "PID", "Process", "User", "Mem", "CPU%", "Command"]


def read_as_its_cells(t):
    """Whether a row has the focus and is read cell by cell with the column titles: the table names
    its columns, and the focused row's cells are the position, pid, name, user, memory, CPU and command."""
    found = focused_row(t)
    table = t.table()
    if not found or table is None:
        return False
    headers = [h.rstrip(" \u25b2\u25bc") for h in t.nodes[table]["headers"]]
    return headers == HEADERS and re.fullmatch(r"\d+", found[2][0]) and re.fullmatch(r"\d+", found[2][1]) and \
        re.fullmatch(r"\d+M, \d+\.\d", ", ".join(found[2][4:6])) and found[2][6] != ""


def edge_ink(path, origin, node):
    """How many pixels of the first three screen columns of a widget differ clearly from
    the background there: the focus drawn round a row, not its text."""
    x, y, h = node["x"] - origin[0], node["y"] - origin[1], node["h"]
    gray = subprocess.run(["convert", path, "+repage", "-crop", "3x%d+%d+%d" % (h, x, y), "+repage",
                           "-colorspace", "gray", "-depth", "8", "gray:-"], capture_output=True, check=True).stdout
    background = max(set(gray), key=gray.count)
    return sum(1 for g in gray if abs(g - background) > 30)


class KeyboardRowsTest(unittest.TestCase):
    """Three idle children, found with the search so that their rows keep their
    order (equal CPU, then by pid), driven with keys only."""

    def setUp(self):
        self.names = ["mdt-k%d%s" % (n, TAG) for n in (1, 2, 3)]
        self.children = [subprocess.Popen(["/usr/bin/python3", "-c",
                                           "import sys, time\n"
                                           "open('/proc/self/comm', 'w').write(sys.argv[1])\n"
                                           "time.sleep(300)\n", name]) for name in self.names]

    def tearDown(self):
        for child in self.children:
            processes.end_child(child)

    def test_tab_and_arrows_focus_rows_read_as_their_cells_and_enter_or_space_selects(self):
        with Desktop() as d:
            proc = d.start_meridot(env=pages.A11Y_ENV)
            item = d.find_item(proc.pid)
            t = pages.open_page(d, proc, item, PAGE, PAGE).tree
            x, y = t.centre(t.find("text"))
            d.run(["xdotool", "mousemove", str(x), str(y)])  # the keys go where the pointer is
            type_text(d, TAG)
            t = pages.wait_tree(d, proc, lambda t: shown_names(t) == self.names, 15)
            self.assertIsNotNone(t, "the search showed %s" % shown_names(pages.tree(d, proc)))
            table = t.table()
            self.assertTrue(t.nodes[table]["focusable"], "the table takes no focus")
            self.assertTrue(all(t.nodes[k]["selectable"] for row in t.table_rows() for k in row["cells"]))
            self.assertEqual(selected_rows(t), [])

            with self.subTest("Tab goes from the search field to the first row"):
                for _ in range(12):
                    key(d, "Tab")
                    if focused_row(pages.tree(d, proc)):
                        break
                t = pages.wait_tree(d, proc, read_as_its_cells, 5)
                self.assertIsNotNone(t, "no row took the focus: %s" % (focused_row(pages.tree(d, proc)),))
                _, place, cells = focused_row(t)
                self.assertEqual((place, cells[2]), (0, self.names[0]))
                self.assertRegex(", ".join(cells[2:]), r"^%s, \S+, \d+M, \d+\.\d, /usr/bin/python3 -c import sys" % self.names[0])
                first = t.nodes[focused_row(t)[0]]
                # The focus is seen: drawn round the focused row, not round the next one.
                shot = popup.popup_screenshot(d, proc.pid, "process-row-focused")
                x, y, _, _ = d.window_geometry(popup.popup_window(d, proc.pid))
                origin = (max(x - 4, 0), max(y - 4, 0))
                second = t.nodes[t.table_rows()[1]["cells"][0]]
                self.assertGreater(edge_ink(shot, origin, first), first["h"] // 3)
                self.assertEqual(edge_ink(shot, origin, second), 0)

            with self.subTest("Down and Up move between rows"):
                key(d, "Down")
                t = pages.wait_tree(d, proc, lambda t: read_as_its_cells(t) and focused_row(t)[2][2] == self.names[1], 5)
                self.assertIsNotNone(t, "Down focused %s" % (focused_row(pages.tree(d, proc)),))
                self.assertEqual(focused_row(t)[1:], (1, t.table_rows()[1]["texts"]))
                y = t.nodes[focused_row(t)[0]]["y"]
                self.assertTrue(first["y"] + first["h"] <= y < first["y"] + 2 * first["h"], (first, y))  # just below

            with self.subTest("Enter selects the focused row, Space on it again clears the selection"):
                key(d, "Return")
                pid = self.children[1].pid
                t = pages.wait_tree(d, proc, lambda t: action_bar(t) == (
                    "%s (%d)" % (self.names[1], pid), ["Terminate", "Kill"]), 5)
                self.assertIsNotNone(t)
                self.assertEqual(selected_rows(t), [self.names[1]], "the selection is not told to screen readers")
                key(d, "space")
                t = pages.wait_tree(d, proc, lambda t: action_bar(t) is None, 5)
                self.assertIsNotNone(t, "Space did not act as a click on the selected row")
                self.assertEqual(selected_rows(t), [])
                self.assertEqual(shown_names(t), self.names, "Space went to the search field")
                key(d, "Up", "space")
                self.assertIsNotNone(pages.wait_tree(d, proc, lambda t: action_bar(t) == (
                    "%s (%d)" % (self.names[0], self.children[0].pid), ["Terminate", "Kill"]), 5))
                t = pages.tree(d, proc)
                self.assertTrue(read_as_its_cells(t))
                self.assertEqual(selected_rows(t), [self.names[0]])
                self.assertTrue(all(c.poll() is None for c in self.children))

            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=5)


def idle_child(name, user=None):
    """A child that sleeps under the command name `name` (at most 15 bytes); with `user`, run as that
    user (which needs root)."""
    prefix = ["setpriv", "--reuid=" + user, "--regid=nogroup", "--clear-groups", "--"] if user else []
    return subprocess.Popen(prefix + ["/usr/bin/python3", "-c",
                                      "import sys, time\n"
                                      "open('/proc/self/comm', 'w').write(sys.argv[1])\n"
                                      "time.sleep(300)\n", name])


def comm_of(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().rstrip("\n")
    except OSError:
        return None


def start_meridot_without_cap_kill(d, env):
    """Meridot as root but without CAP_KILL: like any user, it may signal only processes of its
    own user id, and the kernel refuses the others with EPERM."""
    argv = ["setpriv", "--bounding-set", "-kill", "--"] + d.meridot_argv()
    proc = d.spawn("Meridot", argv, env=env)
    if not wait_until(lambda: proc.poll() is not None or d.find_item(proc.pid), 15) or proc.poll() is not None:
        raise RuntimeError("Meridot did not register with the host (exit status %r)" % proc.poll())
    return proc


class KillWhatIsShownTest(unittest.TestCase):
    """The Terminate and Kill bar acts only on a process whose row is listed: a selection ends
    when its row leaves the page, the question names the pid and the user, the row goes at
    once after the signal, and a refused signal is said on the page."""

    def setUp(self):
        self.children = []

    def tearDown(self):
        for child in self.children:
            processes.end_child(child)

    def spawn(self, name, user=None):
        child = idle_child(name, user)
        self.children.append(child)
        self.assertTrue(wait_until(lambda: comm_of(child.pid) == name, 5), "%s did not name itself" % name)
        return child

    def open_and_search(self, d, proc, page, text, expected):
        item = d.find_item(proc.pid)
        t = pages.open_page(d, proc, item, page, page).tree
        x, y = t.centre(t.find("text"))
        d.run(["xdotool", "mousemove", str(x), str(y)])  # the keys go where the pointer is
        type_text(d, text)
        t = pages.wait_tree(d, proc, lambda t: shown_names(t) == expected, 15)
        self.assertIsNotNone(t, "the search showed %s" % shown_names(pages.tree(d, proc)))
        return item, t

    def test_a_selection_ends_when_its_row_leaves_the_page(self):
        hidden_name = "mdt-a" + TAG
        listed_name = hidden_name + "b"
        hidden = self.spawn(hidden_name)
        self.spawn(listed_name)
        with Desktop() as d:
            proc = d.start_meridot(env=pages.A11Y_ENV)
            item, t = self.open_and_search(d, proc, PAGE, hidden_name, [hidden_name, listed_name])

            with self.subTest("a search that hides the selected row ends the selection"):
                pages.click_node(d, t, row_cells(t, hidden_name)[0])
                self.assertIsNotNone(pages.wait_tree(d, proc, lambda t: action_bar(t) == (
                    "%s (%d)" % (hidden_name, hidden.pid), ["Terminate", "Kill"]), 5))
                type_text(d, "b")
                t = pages.wait_tree(d, proc, lambda t: shown_names(t) == [listed_name], 10)
                self.assertIsNotNone(t)
                self.assertIsNone(action_bar(t), "the bar still acts on a process that is not listed")
                key(d, "shift+Delete")
                time.sleep(0.5)
                t = pages.tree(d, proc)
                self.assertIsNone(action_bar(t), "Shift+Delete asks to kill a process that is not listed")
                self.assertEqual(selected_rows(t), [])
                self.assertIsNone(hidden.poll())

            with self.subTest("closing the popup ends the selection"):
                # A busy child, listed without a search before and after: only the close can end it.
                busy_name = "mdt-c" + TAG
                busy = processes.busy_child(busy_name)
                self.children.append(busy)
                key(d, "Escape")  # clears the search
                t = pages.wait_tree(d, proc, lambda t: row_cells(t, busy_name), 15)
                self.assertIsNotNone(t, "the busy child is not listed")
                # A busy row climbs the CPU order on the next scans, and other runs' busy children
                # share the page: a click can land on the row that just took its place, so click
                # again where the row is now until it is the one picked.
                picked = None
                for _ in range(4):
                    pages.click_node(d, t, row_cells(t, busy_name)[0])
                    picked = pages.wait_tree(d, proc, lambda t: action_bar(t) == (
                        "%s (%d)" % (busy_name, busy.pid), ["Terminate", "Kill"]), 3)
                    if picked is not None:
                        break
                    t = pages.wait_tree(d, proc, lambda t: row_cells(t, busy_name), 5)
                self.assertIsNotNone(picked, "a click on the busy child's row does not pick it")
                key(d, "Escape")
                self.assertIsNotNone(pages.wait_tree(d, proc, lambda t: pages.popup_title(t) is None, 5),
                                     "Escape did not close the popup")
                pages.open_page(d, proc, item, PAGE, PAGE)
                t = pages.wait_tree(d, proc, lambda t: row_cells(t, busy_name), 15)
                self.assertIsNotNone(t, "the busy child is not listed")
                self.assertIsNone(action_bar(t), "the selection outlived the popup")
                self.assertEqual(selected_rows(t), [])
                # Nor does Shift+Delete find a process to ask about.
                key(d, "shift+Delete")
                t = pages.wait_tree(d, proc, lambda t: action_bar(t) is not None, 3)
                self.assertIsNone(t and action_bar(t), "Shift+Delete asks about a process picked before the close")
                self.assertIsNone(busy.poll())

            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=5)

    def test_the_question_names_pid_and_user_and_the_killed_row_goes_at_once(self):
        names = ["mdt-q%d%s" % (n, TAG) for n in (1, 2, 3)]
        first, doomed, last = (self.spawn(name) for name in names)
        with Desktop() as d:
            proc = d.start_meridot(env=pages.A11Y_ENV)
            _, t = self.open_and_search(d, proc, PAGE, TAG, names)
            pages.click_node(d, t, row_cells(t, names[1])[0])
            self.assertIsNotNone(pages.wait_tree(d, proc, lambda t: action_bar(t) == (
                "%s (%d)" % (names[1], doomed.pid), ["Terminate", "Kill"]), 5))
            t = pages.tree(d, proc)
            pages.click_node(d, t, [b for b in t.find_all("push button", "Kill") if in_bar(t, b)][0])
            t = pages.wait_tree(d, proc, lambda t: action_bar(t) == (question("Kill", names[1], doomed.pid), ["Yes", "No"]), 5)
            self.assertIsNotNone(t, "the question is %r" % (action_bar(pages.tree(d, proc)),))
            pages.click_node(d, t, t.find("push button", "Yes"))

            # The child is left unreaped: until its parent waits, the kernel lists it as a zombie.
            t = pages.wait_tree(d, proc, lambda t: shown_names(t) == [names[0], names[2]], 2)
            self.assertIsNotNone(t, "after the kill the page shows %s" % shown_names(pages.tree(d, proc)))
            self.assertIsNone(action_bar(t))
            focused = focused_row(t)
            self.assertIsNotNone(focused, "no row has the focus after the kill")
            self.assertEqual(focused[2][2], names[2], "the focus is not on the row that took the killed one's place")
            time.sleep(6)  # a sample of the tables, which holds the zombie
            self.assertEqual(shown_names(pages.tree(d, proc)), [names[0], names[2]])
            self.assertEqual(doomed.wait(timeout=5), -signal.SIGKILL)
            self.assertIsNone(first.poll())
            self.assertIsNone(last.poll())

            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=5)

    @unittest.skipUnless(os.getuid() == 0, "a process of another user needs root to start")
    def test_a_refused_signal_is_said_on_the_page_in_the_page_language(self):
        name = "mdt-nob" + TAG
        other = self.spawn(name, user="nobody")
        with Desktop() as d:
            proc = start_meridot_without_cap_kill(d, dict(pages.A11Y_ENV, LANGUAGE="de"))
            _, t = self.open_and_search(d, proc, "Alle Prozesse", name, [name])
            pages.click_node(d, t, row_cells(t, name)[0])
            t = pages.wait_tree(d, proc, lambda t: t.find("push button", "Abwürgen") is not None, 5)
            self.assertIsNotNone(t, "no kill button")
            pages.click_node(d, t, t.find("push button", "Abwürgen"))
            t = pages.wait_tree(d, proc, lambda t: t.find("label", "%s (PID %d, Benutzer nobody) abwürgen?" % (
                name, other.pid)) is not None, 5)
            self.assertIsNotNone(t, "no question naming pid and user: %s" % pages.tree(d, proc).names())
            pages.click_node(d, t, t.find("push button", "Ja"))
            refusal = "%s (PID %d) konnte nicht abgewürgt werden: Die Operation ist nicht erlaubt" % (name, other.pid)
            t = pages.wait_tree(d, proc, lambda t: t.find("label", refusal) is not None, 5)
            self.assertIsNotNone(t, "the refusal is not on the page: %s" % pages.tree(d, proc).names())
            self.assertIsNone(other.poll())
            self.assertEqual(shown_names(t), [name], "the refused process is still listed")

            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=5)


class MemorySortTest(unittest.TestCase):
    def test_an_idle_process_with_much_memory_tops_the_memory_sort(self):
        # Idle, so that it is never among the busiest; ~300 MiB resident.
        big = subprocess.Popen(["/usr/bin/python3", "-c",
                                "import sys, time\n"
                                "open('/proc/self/comm', 'w').write(sys.argv[1])\n"
                                "block = b'x' * (300 << 20)\n"
                                "time.sleep(300)\n", "mdt-big" + TAG])
        try:
            with Desktop() as d:
                proc = d.start_meridot(env=pages.A11Y_ENV)
                item = d.find_item(proc.pid)
                t = pages.open_page(d, proc, item, "All Processes", "All Processes").tree
                pages.click_node(d, t, t.find("table column header", "Mem"))

                def big_row(t):
                    found = row_cells(t, "mdt-big" + TAG)
                    return found and found[1][4].endswith("M") and int(found[1][4][:-1]) >= 290
                t = pages.wait_tree(d, proc, big_row, 20)
                self.assertIsNotNone(t, "the idle 300 MiB process is not among the largest in sight")
                self.assertIsNotNone(t.find("table column header", "Mem \u25bc"))
                self.assertEqual(row_cells(t, "mdt-big" + TAG)[1][5], "0.0")
                proc.send_signal(signal.SIGTERM)
                proc.wait(timeout=5)
        finally:
            processes.end_child(big)


if __name__ == "__main__":
    harness.main()
