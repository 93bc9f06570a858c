"""Terminate and kill from the process page, driven with real clicks on the
rows and buttons: the signal reaches the picked child, No goes back, a second
click on the selected row clears the selection."""

import signal
import unittest

import desktop
import pages
from desktop import Desktop

PAGE = "My Processes"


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
        self.children = {name: pages.busy_child(name) for name in ("mdt-term", "mdt-kill", "mdt-keep", "mdt-spare")}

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
            term, kill, keep = (self.children[n] for n in ("mdt-term", "mdt-kill", "mdt-keep"))

            with self.subTest("terminate, then yes"):
                self.select(d, proc, "mdt-term")
                self.press(d, proc, "Terminate", ("Terminate mdt-term?", ["Yes", "No"]))
                self.press(d, proc, "Yes", None)
                self.assertEqual(term.wait(timeout=5), -signal.SIGTERM)

            with self.subTest("kill, no, kill, yes"):
                self.select(d, proc, "mdt-kill")
                self.press(d, proc, "Kill", ("Kill mdt-kill?", ["Yes", "No"]))
                self.press(d, proc, "No", ("mdt-kill (%d)" % kill.pid, ["Terminate", "Kill"]))
                self.assertIsNone(kill.poll())
                self.press(d, proc, "Kill", ("Kill mdt-kill?", ["Yes", "No"]))
                self.press(d, proc, "Yes", None)
                self.assertEqual(kill.wait(timeout=5), -signal.SIGKILL)

            with self.subTest("the selected row again clears the selection"):
                t = self.select(d, proc, "mdt-keep")
                # The highlight follows at the next rebuild; the second click only needs the row.
                pages.click_node(d, t, row_cells(t, "mdt-keep")[0])
                self.assertIsNotNone(pages.wait_tree(d, proc, lambda t: action_bar(t) is None, 5))
                self.assertIsNone(keep.poll())

            with self.subTest("another row during a confirmation takes the selection"):
                self.select(d, proc, "mdt-keep")
                self.press(d, proc, "Terminate", ("Terminate mdt-keep?", ["Yes", "No"]))
                self.select(d, proc, "mdt-spare")  # waits for "mdt-spare (pid)" with Terminate and Kill
                self.assertIsNone(keep.poll())
                self.assertIsNone(self.children["mdt-spare"].poll())

            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=5)


if __name__ == "__main__":
    desktop.main()
