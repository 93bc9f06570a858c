"""Every matching process is a row of the process page, not the first 20 of
them: with thirty children found by the search, the count above the table,
the rows a screen reader is told the table has, and the processes that
/proc holds for that search are one number, and the last row is reached from
the keyboard."""

import os
import re
import subprocess
import unittest

import harness
from harness import Desktop, pages, processes, wait_until

PAGE = "My Processes"
TAG = "-%d" % (os.getpid() % 100000)
CHILDREN = 30


def matching_in_proc(uid, query):
    """The processes of `uid` whose command name or command line holds `query`, ignoring case, as
    the page's search reads them from /proc."""
    query = query.lower()
    found = set()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.stat("/proc/" + entry).st_uid != uid:
                continue
            with open("/proc/%s/comm" % entry, "rb") as f:
                comm = f.read().decode("utf-8", "replace").rstrip("\n")
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                cmdline = f.read().replace(b"\0", b" ").decode("utf-8", "replace").strip()
        except OSError:
            continue  # gone while it was read
        if query in comm.lower() or query in cmdline.lower() or query in entry:
            found.add(int(entry))
    return found


def processes_comm(pid):
    with open("/proc/%d/comm" % pid) as f:
        return f.read().strip()


def count_label(t):
    """The number in "N processes" above the table, or None."""
    for name in t.names("label"):
        m = re.fullmatch(r"(\d+) process(?:es)?", name)
        if m:
            return int(m.group(1))
    return None


class EveryProcessTest(unittest.TestCase):
    def setUp(self):
        self.names = ["mdtc%s-%02d" % (TAG, n) for n in range(CHILDREN)]
        self.children = [subprocess.Popen(["/usr/bin/python3", "-c",
                                           "import sys, time\n"
                                           "open('/proc/self/comm', 'w').write(sys.argv[1])\n"
                                           "time.sleep(300)\n", name]) for name in self.names]
        for child, name in zip(self.children, self.names):
            wait_until(lambda: processes_comm(child.pid) == name, 5)

    def tearDown(self):
        for child in self.children:
            processes.end_child(child)

    def test_count_rows_and_proc_agree_past_twenty_and_the_last_row_is_reached(self):
        query = "mdtc" + TAG
        with Desktop() as d:
            proc = d.start_meridot(env=pages.A11Y_ENV)
            item = d.find_item(proc.pid)
            t = pages.open_page(d, proc, item, PAGE, PAGE).tree
            x, y = t.centre(t.find("text"))
            d.run(["xdotool", "mousemove", str(x), str(y)])  # the keys go where the pointer is
            d.run(["xdotool", "type", "--delay", "60", "--", query])
            uid = os.stat("/proc/%d" % proc.pid).st_uid

            def agree(t):
                table = t.table()
                return (table is not None and count_label(t) == t.nodes[table]["rows"] ==
                        len(matching_in_proc(uid, query)) == CHILDREN)
            t = pages.wait_tree(d, proc, agree, 20)
            if t is None:
                t = pages.tree(d, proc)
                table = t.table()
                self.fail("count %r, accessible rows %r, /proc %d" % (
                    count_label(t), table is not None and t.nodes[table]["rows"],
                    len(matching_in_proc(uid, query))))
            table = t.table()
            self.assertEqual(t.nodes[table]["headers"][1:], ["PID", "Process", "User", "Mem", "CPU% ▼", "Command"])
            rows = pages.tree(d, proc, hidden=True).table_rows()
            self.assertEqual(sorted(r["texts"][2] for r in rows), self.names, "every child's row can be read")
            self.assertEqual([r["texts"][0] for r in rows], [str(n + 1) for n in range(CHILDREN)])
            in_sight = [r for r in t.table_rows() if r["in_sight"]]
            self.assertTrue(in_sight, "no row in sight")
            self.assertLess(len(in_sight), CHILDREN, "no row is below the fold")

            # The last of them, below the fold: from the first row, End moves the focus row there.
            pages.click_node(d, t, in_sight[0]["cells"][2])
            d.run(["xdotool", "key", "End"])
            def last_focused(t):
                found = [r for r in t.table_rows() if r["focused"]]
                return found and found[0]["texts"][0] == str(CHILDREN)
            t = pages.wait_tree(d, proc, last_focused, 10)
            self.assertIsNotNone(t, "End did not reach row %d" % CHILDREN)
            last = [r for r in t.table_rows() if r["focused"]][0]
            self.assertIn(last["texts"][2], self.names)
            self.assertEqual(int(last["texts"][1]), self.children[self.names.index(last["texts"][2])].pid)

            proc.terminate()
            proc.wait(timeout=5)


if __name__ == "__main__":
    harness.main()
