"""Reading and driving the popup's pages from outside: the accessibility
tree (Meridot started with NO_AT_BRIDGE=0) for what a user sees, and xdotool
clicks at the widgets' screen positions for what a user does."""

import json
import os
import subprocess
import sys
import time

from desktop import wait_until

# Runs in a separate process with the desktop's environment, so that each
# desktop's accessibility bus is found afresh.
DUMP = r"""
import json, sys
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi

pid = int(sys.argv[1])
hidden = len(sys.argv) > 2
nodes = []

def walk(obj, parent, depth):
    try:
        visit(obj, parent, depth)
    except Exception:  # a widget destroyed while it is read (rows are rebuilt every few seconds)
        pass

def visit(obj, parent, depth):
    states = obj.get_state_set()
    showing = states.contains(Atspi.StateType.SHOWING)
    if parent >= 0 and not showing and not hidden:
        return
    ext = obj.get_extents(Atspi.CoordType.SCREEN)
    index = len(nodes)
    nodes.append({"parent": parent, "role": obj.get_role_name(), "name": obj.get_name() or "",
                  "description": obj.get_description() or "",
                  "x": ext.x, "y": ext.y, "w": ext.width, "h": ext.height,
                  "sensitive": states.contains(Atspi.StateType.SENSITIVE),
                  "checked": states.contains(Atspi.StateType.CHECKED),
                  "focusable": states.contains(Atspi.StateType.FOCUSABLE),
                  "focused": states.contains(Atspi.StateType.FOCUSED),
                  "selectable": states.contains(Atspi.StateType.SELECTABLE),
                  "selected": states.contains(Atspi.StateType.SELECTED)})
    if depth > 40:
        return
    for i in range(obj.get_child_count()):
        child = obj.get_child_at_index(i)
        if child is not None:
            walk(child, index, depth + 1)

root = Atspi.get_desktop(0)
for i in range(root.get_child_count()):
    app = root.get_child_at_index(i)
    if app is not None and app.get_process_id() == pid:
        for j in range(app.get_child_count()):
            window = app.get_child_at_index(j)
            if window is not None and window.get_state_set().contains(Atspi.StateType.SHOWING):
                walk(window, -1, 0)
json.dump(nodes, sys.stdout)
"""

A11Y_ENV = {"NO_AT_BRIDGE": "0"}


class Tree:
    """One snapshot of the showing widgets of a process's windows."""

    def __init__(self, nodes):
        self.nodes = nodes

    def find_all(self, role=None, name=None, within=None):
        found = []
        for i, n in enumerate(self.nodes):
            if role is not None and n["role"] != role:
                continue
            if name is not None and (n["name"] != name if isinstance(name, str) else not name(n["name"])):
                continue
            if within is not None and not self.is_inside(i, within):
                continue
            found.append(i)
        return found

    def find(self, role=None, name=None, within=None):
        found = self.find_all(role, name, within)
        return found[0] if found else None

    def is_inside(self, index, ancestor):
        while index >= 0:
            if index == ancestor:
                return True
            index = self.nodes[index]["parent"]
        return False

    def children(self, index):
        return [i for i, n in enumerate(self.nodes) if n["parent"] == index]

    def parent(self, index):
        return self.nodes[index]["parent"]

    def name(self, index):
        return self.nodes[index]["name"]

    def centre(self, index):
        n = self.nodes[index]
        return n["x"] + n["w"] // 2, n["y"] + n["h"] // 2

    def names(self, role="label", within=None):
        return [self.nodes[i]["name"] for i in self.find_all(role, within=within)]


def tree(d, proc, hidden=False):
    """The showing widgets of the process's visible windows; with `hidden`, all of their widgets."""
    out = d.run([sys.executable, "-c", DUMP, str(proc.pid)] + (["hidden"] if hidden else []), check=False, timeout=60)
    try:
        return Tree(json.loads(out.stdout or "[]"))
    except ValueError:
        return Tree([])


def wait_tree(d, proc, predicate, timeout=15):
    """The first snapshot for which predicate(tree) holds, or None."""
    result = {}

    def check():
        t = tree(d, proc)
        if predicate(t):
            result["tree"] = t
            return True
        return False

    return result["tree"] if wait_until(check, timeout, 0.2) else None


def click(d, x, y):
    d.run(["xdotool", "mousemove", str(x), str(y), "click", "1"])
    time.sleep(0.25)


def click_node(d, t, index):
    x, y = t.centre(index)
    click(d, x, y)


def popup_title(t):
    """The page title: the first label of the popup's header, beside the back button
    (the first button of the popup)."""
    back = t.find("push button")
    if back is None:
        return None
    header = t.parent(back)
    labels = [i for i in t.children(header) if t.nodes[i]["role"] == "label"]
    return t.name(labels[0]) if labels else None


def open_page(d, proc, item, menu_label, title):
    """Clicks the menu entry and waits until the popup shows the page's title."""
    d.click_menu(item, menu_label)
    t = wait_tree(d, proc, lambda t: popup_title(t) == title)
    if t is None:
        raise AssertionError("the popup did not show %r" % title)
    return t


def popup_window(d, proc):
    """The X window id of the visible popup (the largest visible window of the process's class)."""
    ids = d.run(["xdotool", "search", "--onlyvisible", "--class", "Meridot"], check=False).stdout.split()
    best = None
    for w in ids:
        try:
            g = d.window_geometry(w)
        except (subprocess.CalledProcessError, KeyError):
            continue
        if g[2] > 50 and g[3] > 50 and (best is None or g[2] * g[3] > best[1][2] * best[1][3]):
            best = (w, g)
    return best


def popup_screenshot(d, proc, name):
    found = popup_window(d, proc)
    if not found:
        return d.screenshot(name)
    x, y, w, h = found[1]
    return d.screenshot(name, crop=(max(x - 4, 0), max(y - 4, 0), w + 8, h + 8))


def busy_child(name, seconds=120, duty=1.0):
    """A child under the command name `name` (at most 15 bytes) that keeps one CPU
    busy for the fraction `duty` of every 20 ms."""
    code = ("import sys, time\n"
            "open('/proc/self/comm', 'w').write(sys.argv[1])\n"
            "end = time.monotonic() + float(sys.argv[2])\n"
            "duty = float(sys.argv[3])\n"
            "while time.monotonic() < end:\n"
            "    start = time.monotonic()\n"
            "    while time.monotonic() - start < 0.02 * duty: pass\n"
            "    if duty < 1: time.sleep(0.02 * (1 - duty))\n")
    return subprocess.Popen(["/usr/bin/python3", "-c", code, name, str(seconds), str(duty)],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def end_child(proc):
    if proc.poll() is None:
        proc.kill()
    proc.wait()
