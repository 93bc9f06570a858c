"""Terminate and kill from the process page, driven with real clicks on the
rows and buttons: the signal reaches the picked child, No goes back, a second
click on the selected row clears the selection."""

import os
import signal
import unittest

import desktop
import pages
from desktop import Desktop

PAGE = "My Processes"
# Our pid in the names, so that a run beside this one (its children are listed
# on the same page) cannot be mistaken for ours.
TAG = "-%d" % (os.getpid() % 100000)
TERM, KILL, KEEP, SPARE = ("mdt-" + base + TAG for base in ("term", "kill", "keep", "spare"))


def row_cells(t, name):
    """(index of the name label, [position, name, user, memory, cpu]) of the row, or None."""
    label = t.find("label", name)
    if label is None:
        return None
    return label, [t.name(k) for k in t.children(t.parent(label))]


def action_bar(t):
    """(text, [button names]) of the showing action bar, or None when it is hidden."""
    buttons = t.find_all("push button", lambda n: n in ("Terminate", "Kill", "Yes", "No"))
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
        self.children = {name: pages.busy_child(name, duty=duty) for name, duty in loads.items()}

    def tearDown(self):
        for child in self.children.values():
            pages.end_child(child)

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
            pages.open_page(d, proc, item, PAGE, PAGE)
            term, kill, keep = (self.children[n] for n in (TERM, KILL, KEEP))

            with self.subTest("terminate, then yes"):
                self.select(d, proc, TERM)
                self.press(d, proc, "Terminate", ("Terminate %s?" % TERM, ["Yes", "No"]))
                self.press(d, proc, "Yes", None)
                self.assertEqual(term.wait(timeout=5), -signal.SIGTERM)

            with self.subTest("kill, no, kill, yes"):
                self.select(d, proc, KILL)
                self.press(d, proc, "Kill", ("Kill %s?" % KILL, ["Yes", "No"]))
                self.press(d, proc, "No", ("%s (%d)" % (KILL, kill.pid), ["Terminate", "Kill"]))
                self.assertIsNone(kill.poll())
                self.press(d, proc, "Kill", ("Kill %s?" % KILL, ["Yes", "No"]))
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
                self.press(d, proc, "Terminate", ("Terminate %s?" % KEEP, ["Yes", "No"]))
                self.select(d, proc, SPARE)  # waits for "<name> (pid)" with Terminate and Kill
                self.assertIsNone(keep.poll())
                self.assertIsNone(self.children[SPARE].poll())

            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=5)


if __name__ == "__main__":
    desktop.main()
