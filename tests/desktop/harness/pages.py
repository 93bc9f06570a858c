"""The popup's pages read and driven from outside: opened from the item's
menu, read through the accessibility tree (Meridot started with A11Y_ENV) for
what a user sees, and driven by xdotool clicks at the widgets' screen
positions and keys for what a user does."""

import collections
import json
import sys
import time

from .popup import popup_window
from .processes import wait_until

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
    if nodes[index]["role"] in ("table", "tree table"):
        # What a screen reader is told of the whole table, beyond the rows in sight.
        columns = Atspi.Table.get_n_columns(obj)
        heads = [Atspi.Table.get_column_header(obj, c) for c in range(columns)]
        nodes[index].update({"rows": Atspi.Table.get_n_rows(obj), "columns": columns,
                             "headers": [h.get_name() if h is not None else "" for h in heads],
                             "selected_rows": list(Atspi.Table.get_selected_rows(obj)),
                             "selected_children": Atspi.Selection.get_n_selected_children(obj)})
    if depth > 40:
        return
    table = nodes[index]["role"] in ("table", "tree table")
    for i in range(obj.get_child_count()):
        child = obj.get_child_at_index(i)
        if child is None:
            continue
        if table and not hidden and i >= nodes[index]["columns"]:
            # A table tells of every row, in sight or not: only the rows inside its extents are
            # read, or a list of hundreds of processes would take seconds to read each time.
            cell = child.get_extents(Atspi.CoordType.SCREEN)
            if cell.y >= ext.y + ext.height:
                break
            if cell.y + cell.height <= ext.y:
                continue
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

    def table(self):
        """The index of the first table (the process pages' rows), or None."""
        found = self.find_all("table") + self.find_all("tree table")
        return min(found) if found else None

    def table_rows(self, table=None):
        """The table's rows in sight, top to bottom: {"cells": [index of each cell], "texts": [...],
        "in_sight": whether it lies inside the table's extents, "selected": whether a cell of it is
        selected, "focused": whether one has the focus}. The
        table's first children are its column headers; the cells follow row by row."""
        table = self.table() if table is None else table
        if table is None:
            return []
        cells = [k for k in self.children(table) if self.nodes[k]["role"] == "table cell"]
        width = self.nodes[table]["columns"]
        rows = []
        for r in range(0, len(cells) - width + 1, width):
            row = cells[r:r + width]
            top, cell = self.nodes[table], self.nodes[row[0]]
            rows.append({"cells": row, "texts": [self.name(k) for k in row],
                         "in_sight": top["y"] <= cell["y"] and cell["y"] + cell["h"] <= top["y"] + top["h"],
                         "selected": any(self.nodes[k]["selected"] for k in row),
                         "focused": any(self.nodes[k]["focused"] for k in row)})
        return rows

    def names(self, role="label", within=None):
        return [self.nodes[i]["name"] for i in self.find_all(role, within=within)]


def tree(d, proc, hidden=False):
    """The showing widgets of the process's visible windows; with `hidden`, all of their widgets (and
    every row of a table, not only those in sight)."""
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


def scroll_to(d, proc, found, turns=12):
    """Turns the mouse wheel down over the popup's middle until found(tree) holds for the showing
    widgets (a row below the fold of a long page); returns that tree, or None."""
    for _ in range(turns + 1):
        t = tree(d, proc)
        if found(t) is not None:
            return t
        window = popup_window(d, proc.pid)
        if window is None:
            return None
        x, y, w, h = d.window_geometry(window)
        d.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "5"])
        time.sleep(0.2)
    return None


def popup_title(t):
    """The page title: the first label of the popup's header, beside the back button
    (the first button of the popup)."""
    back = t.find("push button")
    if back is None:
        return None
    header = t.parent(back)
    labels = [i for i in t.children(header) if t.nodes[i]["role"] == "label"]
    return t.name(labels[0]) if labels else None


Page = collections.namedtuple("Page", "window tree")


def open_page(d, proc, item, label, title=None, pointer=None, geometry=None):
    """Activates the item's menu entry `label` and waits for the popup: the pointer is first moved to
    `pointer` (the popup opens beside it), and the popup must reach `geometry` (x, y, width, height)
    and, read through the accessibility tree, show `title` in its header, when those are given.
    Returns Page(window, tree); the tree is a snapshot when `title` is given, else None."""
    if pointer is not None:
        d.run(["xdotool", "mousemove", str(pointer[0]), str(pointer[1])])
    d.click_menu(item, label)
    t = None
    if title is not None:
        t = wait_tree(d, proc, lambda t: popup_title(t) == title)
        if t is None:
            raise AssertionError("the popup did not show %r" % title)
    window = wait_until(lambda: popup_window(d, proc.pid), 10)
    if window is None:
        raise AssertionError("no popup after %r" % label)
    if geometry:
        wait_until(lambda: d.window_geometry(window) == geometry, 5)
    if title is None:
        time.sleep(0.3)  # the idle width check and the first paint
    return Page(window, t)


def press(d, *keys):
    """Key presses, as a user types them, to the window with the keyboard focus."""
    for key in keys:
        d.run(["xdotool", "key", key])
        time.sleep(0.15)


def page_list(t):
    """[(name, checked)] of the popup's page buttons, top to bottom: the radio buttons beside the
    one named "CPU" (the first page, "CPU" in every language); [] where there is none."""
    first = t.find("radio button", "CPU")
    if first is None:
        return []
    return [(t.name(i), t.nodes[i]["checked"]) for i in t.children(t.parent(first))
            if t.nodes[i]["role"] == "radio button"]


def page_titles(d, item):
    """The titles of the popup's pages, in order: the entries of the item's menu but Quit."""
    return d.menu_labels(item)[:-1]


def wait_page(d, proc, title, timeout=10):
    """The first snapshot whose header shows `title` and whose page list has that page's button,
    alone, checked; or None."""
    return wait_tree(d, proc, lambda t: popup_title(t) == title and
                     [n for n, checked in page_list(t) if checked] == [title], timeout)
