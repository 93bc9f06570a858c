"""Meridot read and driven over D-Bus as a panel does: the item registered
with the watcher, its org.kde.StatusNotifierItem properties and its
com.canonical.dbusmenu menu, with the events a panel sends when it shows and
hides that menu."""

import time

import gi

gi.require_version("Gio", "2.0")
gi.require_version("GLib", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

WATCHER = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM_IFACE = "org.kde.StatusNotifierItem"
MENU_IFACE = "com.canonical.dbusmenu"


class PanelReader:
    """The panel's side of the bus, for a desktop whose connection is `self.bus`."""

    def call(self, name, path, iface, method, args=None, reply=None, timeout=5000):
        result = self.bus.call_sync(name, path, iface, method, args, GLib.VariantType(reply) if reply else None,
                                    Gio.DBusCallFlags.NONE, timeout, None)
        return result.unpack() if result is not None else None

    def name_has_owner(self, name):
        try:
            return self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "NameHasOwner", GLib.Variant("(s)", (name,)), "(b)")[0]
        except GLib.Error:
            return False

    def pid_of(self, bus_name):
        return self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "GetConnectionUnixProcessID", GLib.Variant("(s)", (bus_name,)), "(u)")[0]

    def registered_items(self):
        try:
            value = self.call(WATCHER, WATCHER_PATH, "org.freedesktop.DBus.Properties", "Get",
                              GLib.Variant("(ss)", (WATCHER, "RegisteredStatusNotifierItems")), "(v)")[0]
        except GLib.Error:
            return []
        return list(value)

    def find_item(self, pid):
        """(bus name, object path) of the item whose owner has `pid`, or None.

        Watchers list items as "name/path" or as a bare bus name; both are accepted."""
        for entry in self.registered_items():
            if "/" in entry:
                name, path = entry.split("/", 1)
                path = "/" + path
            else:
                name, path = entry, "/StatusNotifierItem"
            try:
                if self.pid_of(name) == pid:
                    return name, path
            except GLib.Error:
                continue
        return None

    def item_property(self, item, prop):
        name, path = item
        return self.call(name, path, "org.freedesktop.DBus.Properties", "Get",
                         GLib.Variant("(ss)", (ITEM_IFACE, prop)), "(v)")[0]

    def menu_entries(self, item):
        """[(id, label, type)] of the item's top-level menu, in menu order."""
        name, _ = item
        menu_path = self.item_property(item, "Menu")
        layout = self.call(name, menu_path, MENU_IFACE, "GetLayout",
                           GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")[1]
        entries = []
        for child in layout[2]:
            cid, props, _ = child
            entries.append((cid, props.get("label", ""), props.get("type", "standard")))
        return entries

    def menu_labels(self, item):
        return [label for _, label, kind in self.menu_entries(item) if kind != "separator"]

    def click_menu(self, item, label):
        """Sends the "clicked" event that a panel sends for the entry with this label."""
        name, _ = item
        menu_path = self.item_property(item, "Menu")
        for cid, text, _ in self.menu_entries(item):
            if text == label:
                self.call(name, menu_path, MENU_IFACE, "Event",
                          GLib.Variant("(isvu)", (cid, "clicked", GLib.Variant("s", ""), int(time.time()))), None)
                return
        raise KeyError(label)

    def menu_event(self, item, event):
        """Sends an event ("opened", "closed" …) for the menu's root, as a panel does around showing it."""
        name, _ = item
        menu_path = self.item_property(item, "Menu")
        self.call(name, menu_path, MENU_IFACE, "Event",
                  GLib.Variant("(isvu)", (0, event, GLib.Variant("s", ""), int(time.time()))), None)

    def menu_about_to_show(self, item):
        """What a panel sends just before it shows the item's menu."""
        name, _ = item
        menu_path = self.item_property(item, "Menu")
        self.call(name, menu_path, MENU_IFACE, "AboutToShowGroup", GLib.Variant("(ai)", ([0],)), "(aiai)")
