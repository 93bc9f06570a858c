"""Panels with only an old-style (XEmbed) tray, and a desktop with no panel at all.

tint2 and trayer under openbox, i3 with i3bar and Budgie have no StatusNotifier host, and
MATE's notification area without MATE's settings daemon draws no item's picture: Meridot
puts a tray icon of its own there, with the square picture at the tray's icon
size. It must be embedded, show the CPU figure and follow it, open the item's
menu on a left and a right click, open the popup next to the icon (i3 sets no
work area, trayer no strut), give way to the item as soon as a StatusNotifier host comes and
come back when the host goes. On a bare openbox nothing can show the figures:
Meridot says so once, on stderr and in a notification, samples and draws
nothing, and appears when a tray or a StatusNotifier host comes.
"""

import os
import subprocess
import time
import unittest

from harness import main, popup, processes, trays, wait_until  # noqa: E402
from test_hosts import Picture, changed_columns, is_cpu_colour, menu_box  # noqa: E402

NOTICE = "No panel here shows status icons; Meridot keeps running and appears as soon as one does"


def cpu_pixels(d, name, box):
    """How many pixels of the CPU figure's colour a screenshot of the screen's `box` shows; its Picture."""
    picture = Picture(d.screenshot(name, crop=box))
    return sum(is_cpu_colour(picture.at(x, y)) for x in range(picture.width) for y in range(picture.height)), picture


def proc_reads(pid, seconds):
    """The /proc and /sys files the process opens or reads during `seconds`, as strace names them."""
    out = subprocess.run(["timeout", str(seconds), "strace", "-f", "-y", "-e", "trace=openat,read,pread64",
                          "-p", str(pid)], capture_output=True, text=True).stderr
    return [line for line in out.splitlines() if "/proc/" in line or "/sys/" in line]


def tooltip_window(d, pid):
    for window in d.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], check=False).stdout.split():
        if popup.window_type(d, window) == "_NET_WM_WINDOW_TYPE_TOOLTIP":
            return window
    return None


def log_text(d):
    with open(os.path.join(d.tmp, "Meridot.log")) as f:
        return f.read()


class TrayTest:
    """The checks, the same in each XEmbed tray; `host` is the trays.XEmbedDesktop class."""

    host = None
    popup_below = True  # the tray is at the top: the popup opens under the icon

    def test_tray_icon_shows_follows_opens_and_gives_way_to_a_host(self):
        name = self.host.name
        with self.host(width=1280, height=800) as d:
            proc = d.start_meridot(wait=False)
            icon = wait_until(lambda: d.embedded_icon(proc.pid), 15, 0.2)
            self.assertTrue(icon, "no tray icon of Meridot's embedded in %s" % name)
            time.sleep(2.5)  # the first picture, at the size the tray gave (trayer's slot then follows it)
            _, (ix, iy, iw, ih) = d.embedded_icon(proc.pid)
            # trayer's slot is a little taller than wide; the picture is the square that fits.
            self.assertTrue(min(iw, ih) >= 16 and abs(iw - ih) <= 4, "not an icon's square: %dx%d" % (iw, ih))
            self.assertEqual(len(d.tray_icons(proc.pid)), 1, "more than one tray icon")
            box = (ix, iy, iw, ih)
            d.screenshot("tray-%s" % name)
            pink, _ = cpu_pixels(d, "tray-%s-icon" % name, box)
            self.assertGreater(pink, 6, "no CPU figure drawn in the tray icon")
            self.assertEqual(os.listdir(d.runtime).count("Meridot_a.png") + os.listdir(d.runtime).count("Meridot_b.png"),
                             0, "pictures for an item nobody shows written to disk")

            # The figure follows the CPU: every CPU (at most four) busy, then idle again.
            children = [processes.busy_child("mdt-tray-busy", 60) for _ in range(max(1, min(os.cpu_count(), 4)))]
            try:
                time.sleep(6.5)
                _, busy = cpu_pixels(d, "tray-%s-busy" % name, box)
            finally:
                for child in children:
                    processes.end_child(child)
            time.sleep(6.5)
            _, idle = cpu_pixels(d, "tray-%s-idle" % name, box)
            self.assertTrue(changed_columns(busy, idle), "the tray icon did not follow the CPU figure")

            # The figures as text in the icon's tooltip: far wider than the name alone.
            d.move_pointer(ix + 2, iy + 2)
            time.sleep(0.2)
            d.move_pointer(ix + iw // 2, iy + ih // 2)
            tooltip = wait_until(lambda: tooltip_window(d, proc.pid), 5, 0.2)
            d.screenshot("tray-%s-tooltip" % name)
            self.assertTrue(tooltip, "no tooltip over the tray icon")
            self.assertGreater(d.window_geometry(tooltip)[2], 200, "no figures in the tooltip")
            d.move_pointer(600, 400)
            time.sleep(0.5)

            # A right click and a left click open the item's menu at the icon; its first entry ("CPU") opens
            # the popup next to the icon.
            panel = d.panel_rect()
            cx, cy = ix + iw // 2, iy + ih // 2
            plain = Picture(d.screenshot("tray-%s-before-menu" % name))
            for button in (3, 1):
                d.click(cx, cy, button)
                menu = wait_until(lambda: menu_box(plain, Picture(d.screenshot("tray-%s-menu-%d" % (name, button))),
                                                   panel), 5, 0.3)
                self.assertTrue(menu, "no menu opened from a click of button %d on the tray icon" % button)
                mx0, my0, mx1, my1 = menu
                self.assertTrue(abs((my0 if self.popup_below else my1) - (iy + ih if self.popup_below else iy)) < 40,
                                "the menu is not at the icon: %r, icon %r" % (menu, box))
                if button == 3:
                    d.key("Escape")
                    time.sleep(0.5)
            entry_y = my0 + 14  # the first entry, above a bottom tray too
            d.move_pointer((mx0 + mx1) // 2, entry_y)
            time.sleep(0.3)
            d.click((mx0 + mx1) // 2, entry_y)
            window = wait_until(lambda: popup.popup_window(d, proc.pid), 10, 0.2)
            time.sleep(0.5)
            d.screenshot("tray-%s-popup" % name)
            self.assertTrue(window, "the menu's first entry did not open the popup")
            px, py, pw, ph = d.window_geometry(window)
            self.assertTrue(px <= cx <= px + pw, "the popup %r is not next to the icon %r" % ((px, py, pw, ph), box))
            if self.popup_below:
                self.assertTrue(iy + ih <= py <= iy + ih + 12, "not right under the icon: %r, icon %r" % ((px, py, pw, ph), box))
            else:
                self.assertTrue(iy - 12 <= py + ph <= iy, "not right above the icon: %r, icon %r" % ((px, py, pw, ph), box))
            d.key("Escape")
            self.assertTrue(popup.wait_popup_closed(d, proc.pid), "the popup stayed after Escape")

            # A StatusNotifier host comes (in MATE: the settings daemon that lets its host draw pictures): the
            # item serves, the tray icon goes at once; the host goes: it is back.
            host = d.start_item_host()
            self.assertTrue(wait_until(lambda: d.find_item(proc.pid), 10), "the item did not register with the host")
            self.assertTrue(wait_until(lambda: not d.tray_icons(proc.pid), 5), "the tray icon stayed beside the item")
            d.screenshot("tray-%s-host" % name)
            d.stop_item_host(host)
            icon = wait_until(lambda: d.embedded_icon(proc.pid), 10, 0.2)
            self.assertTrue(icon, "the tray icon did not come back when the host went")
            time.sleep(3)
            self.assertEqual(len(d.tray_icons(proc.pid)), 1, "more than one tray icon")
            pink, _ = cpu_pixels(d, "tray-%s-back" % name, icon[1])
            self.assertGreater(pink, 6, "the tray icon came back without its figures")
            self.assertIsNone(proc.poll(), "Meridot ended")

            # The tray restarts (it crashed, or the user restarted the panel): the icon comes back by itself,
            # with its figures, and Meridot is the same process.
            d.restart_host()
            icon = wait_until(lambda: d.embedded_icon(proc.pid), 30, 0.3)
            self.assertTrue(icon, "the tray icon did not come back after the tray restarted")
            time.sleep(3)
            icon = d.embedded_icon(proc.pid)
            self.assertEqual(len(d.tray_icons(proc.pid)), 1, "more than one tray icon after the restart")
            pink, _ = cpu_pixels(d, "tray-%s-restarted" % name, icon[1])
            self.assertGreater(pink, 6, "the tray icon came back without its figures")
            self.assertIsNone(proc.poll(), "Meridot ended with the tray")
            # The toolkit had nothing to complain of: a tray icon renamed after it was made drew a critical
            # message from it.
            self.assertNotIn("-CRITICAL", log_text(d))


@unittest.skipIf(trays.have("tint2", "openbox"), "not installed: " + " ".join(trays.have("tint2", "openbox")))
class Tint2Test(TrayTest, unittest.TestCase):
    host = trays.Tint2Desktop
    popup_below = False  # tint2 is at the bottom


@unittest.skipIf(trays.have("i3", "i3bar", "i3status"), "not installed: " + " ".join(trays.have("i3", "i3bar", "i3status")))
class I3barTest(TrayTest, unittest.TestCase):
    host = trays.I3Desktop


@unittest.skipIf(trays.have("trayer", "openbox"), "not installed: " + " ".join(trays.have("trayer", "openbox")))
class TrayerTest(TrayTest, unittest.TestCase):
    host = trays.TrayerDesktop


@unittest.skipIf(trays.have("budgie-panel", "budgie-wm"), "not installed: " + " ".join(trays.have("budgie-panel", "budgie-wm")))
class BudgieTest(TrayTest, unittest.TestCase):
    host = trays.BudgieDesktop
    popup_below = False  # Budgie's panel is at the bottom


@unittest.skipIf(trays.have("mate-panel", "marco", "mate-settings-daemon"),
                 "not installed: " + " ".join(trays.have("mate-panel", "marco", "mate-settings-daemon")))
class MateTrayTest(TrayTest, unittest.TestCase):
    host = trays.MateTrayDesktop


@unittest.skipIf(trays.have("openbox", "tint2", "strace"), "not installed: openbox, tint2 or strace")
class NowhereTest(unittest.TestCase):
    def test_said_once_nothing_sampled_then_a_tray_and_a_host_are_used(self):
        with trays.BareDesktop(width=1280, height=800, env={"XDG_CURRENT_DESKTOP": "GNOME"}) as d:
            d.spawn("notifications", ["/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon"])
            self.assertTrue(wait_until(lambda: d.name_has_owner("org.freedesktop.Notifications"), 10))
            proc = d.start_meridot(wait=False)
            said = lambda: log_text(d).count(NOTICE)
            # A panel may still be starting: the notice waits a few seconds, then comes once.
            self.assertTrue(wait_until(said, 20, 0.2), "nothing said on stderr")
            self.assertIn("gnome-shell-extension-appindicator", log_text(d), "no remedy for GNOME")
            def notifications():
                calls = d.call("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                               "org.freedesktop.DBus.Mock", "GetCalls", None, "(a(tsav))")[0]
                return [args for _, method, args in calls if method == "Notify"]
            # The notification is sent after the line on stderr, without waiting for it: on a loaded
            # machine it may reach the daemon a little later.
            wait_until(notifications, 10, 0.2)
            notes = notifications()
            self.assertEqual(len(notes), 1, "not one notification: %r" % notes)
            self.assertIn(NOTICE, notes[0][4])
            self.assertIn("gnome-shell-extension-appindicator", notes[0][4])

            # Nothing sampled, nothing drawn: no /proc or /sys file is read, no picture written.
            self.assertEqual(proc_reads(proc.pid, 5), [], "figures sampled while nobody can show them")
            self.assertFalse([n for n in os.listdir(d.runtime) if n.endswith(".png")], "pictures written")
            time.sleep(2)
            self.assertEqual(said(), 1, "said more than once")

            # A tray comes: the icon appears and the figures flow.
            d.start_tint2()
            icon = wait_until(lambda: d.embedded_icon(proc.pid), 10, 0.2)
            self.assertTrue(icon, "no tray icon once a tray came")
            self.assertTrue(proc_reads(proc.pid, 3), "nothing sampled once a tray came")
            pink, _ = cpu_pixels(d, "tray-nowhere-then-tint2", icon[1])
            self.assertGreater(pink, 6, "no CPU figure in the tray icon")

            # The tray goes, a StatusNotifier host comes: its pictures are written, and nothing is said again.
            tint2 = next(p for n, p in d.procs if n == "tint2")
            processes.end_process(tint2, 5)
            self.assertTrue(wait_until(lambda: not d.tray_icons(proc.pid), 10), "the tray icon outlived its tray")
            d.start_ayatana_host()
            item = wait_until(lambda: d.find_item(proc.pid), 10)
            self.assertTrue(item, "the item did not register with the host that came")
            directory = d.item_property(item, "IconThemePath")
            self.assertTrue(wait_until(lambda: {"Meridot_a.png", "Meridot_b.png"} & set(os.listdir(directory)), 10),
                            "no picture drawn for the host that came")
            self.assertEqual(said(), 1, "said again")
            calls = d.call("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                           "org.freedesktop.DBus.Mock", "GetCalls", None, "(a(tsav))")[0]
            self.assertEqual(len([c for c in calls if c[1] == "Notify"]), 1, "notified again")
            self.assertIsNone(proc.poll(), "Meridot ended")


if __name__ == "__main__":
    main()
