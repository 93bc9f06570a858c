"""The panel label as the indicator host sees it: the pictures Meridot hands
over by icon name, their size, their alternating names, the text shown when
no display is on, and the files left behind at exit."""

import ctypes
import ctypes.util
import os
import shutil
import signal
import stat
import struct
import time
import unittest

import harness
from harness import ARTIFACTS, Desktop, processes, wait_until

# Before the first picture: the application icon where it is installed, else our own picture of a system
# monitor by its path (Debian's Adwaita has no "utilities-system-monitor").
GENERIC_ICONS = ("example.meridot.Meridot", os.path.join(harness.SOURCE_DIR, "assets", "utilities-system-monitor-symbolic.png"))
KINDS = ["cpuPercent", "cpuBars", "temperature", "gpuPercent", "networkSpeed", "memoryFree", "swapUsed", "diskSpeed"]


def only(*enabled):
    """A settings file with just these displays switched on."""
    return "[items]\n" + "".join("%s=%s\n" % (k, "true" if k in enabled else "false") for k in KINDS)


def png_size(path):
    """(width, height) from a PNG's header; fails the test's assertion if it is no PNG."""
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise AssertionError("%s is not a PNG" % path)
    return struct.unpack(">II", head[16:24])


def cpu_count():
    """Per-CPU lines of /proc/stat: the number of bars Meridot draws."""
    with open("/proc/stat") as f:
        return sum(1 for line in f if line.startswith("cpu") and line[3:4].isdigit())


def bars_width(n):
    width, gap = (4, 1) if n < 64 else (2, 0)
    return (width + gap) * n - gap + 4


def keep(path, name):
    os.makedirs(ARTIFACTS, exist_ok=True)
    shutil.copy(path, os.path.join(ARTIFACTS, name))


def watch_icon_names(d, item, count, timeout=12):
    """The icon names the item shows, each change once, until `count` pictures were handed over.
    Each picture is copied as it appears: the file of the same name is replaced two pictures later."""
    names, copies = [], []
    deadline = time.monotonic() + timeout
    last = None
    while len(names) < count and time.monotonic() < deadline:
        name = d.item_property(item, "IconName")
        if name != last and name not in GENERIC_ICONS:
            names.append(name)
            path = os.path.join(d.runtime, name + ".png")
            copy = os.path.join(d.tmp, "picture-%d.png" % len(names))
            try:
                shutil.copy(path, copy)
                copies.append(copy)
            except FileNotFoundError:
                copies.append(None)
        last = name
        time.sleep(0.03)
    return names, copies


def announce_work_area(display, area):
    """Plays the part of a window manager that reserves a strip: the root window names itself as the
    manager's check window, says it supports _NET_WORKAREA and publishes the work area (x, y, w, h)."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                    ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise RuntimeError("cannot open display " + display)
    root = x11.XDefaultRootWindow(dpy)
    atom = lambda name: x11.XInternAtom(dpy, name.encode(), 0)
    XA_ATOM, XA_CARDINAL, XA_WINDOW, REPLACE = 4, 6, 33, 0

    def put(name, kind, values):
        data = (ctypes.c_ulong * len(values))(*values)  # format 32 travels as longs in Xlib
        x11.XChangeProperty(dpy, root, atom(name), kind, 32, REPLACE, data, len(values))

    put("_NET_SUPPORTING_WM_CHECK", XA_WINDOW, [root])
    put("_NET_SUPPORTED", XA_ATOM, [atom("_NET_WORKAREA"), atom("_NET_SUPPORTING_WM_CHECK")])
    put("_NET_WORKAREA", XA_CARDINAL, list(area))
    x11.XCloseDisplay(dpy)  # flushes the requests


def label_files(d):
    return sorted(n for n in os.listdir(d.runtime) if n.startswith("Meridot_"))


class LabelPictureTest(unittest.TestCase):
    def test_pictures_alternate_by_name_and_are_as_high_as_the_panel(self):
        with Desktop(window_manager=False) as d:  # no strut: the fallback height
            proc = d.start_meridot()
            item = d.find_item(proc.pid)
            self.assertEqual(d.item_property(item, "IconThemePath"), d.runtime)
            names, copies = watch_icon_names(d, item, 3)
            self.assertEqual(names, ["Meridot_b", "Meridot_a", "Meridot_b"])
            widths = set()
            for copy in copies:
                self.assertIsNotNone(copy)
                width, height = png_size(copy)
                self.assertEqual(height, 26, "no work-area strip: the fallback panel height")
                widths.add(width)
            self.assertGreater(min(widths), bars_width(cpu_count()))
            self.assertEqual(d.item_property(item, "XAyatanaLabel"), "")
            keep(copies[-1], "label-default.png")
            d.panel_screenshot("label-default-panel")
            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=5)

    def test_bars_alone_take_five_pixels_per_cpu(self):
        with Desktop(window_manager=False) as d:
            d.write_settings(only("cpuBars"))
            proc = d.start_meridot()
            item = d.find_item(proc.pid)
            names, copies = watch_icon_names(d, item, 1)
            self.assertEqual(names, ["Meridot_b"])
            self.assertEqual(png_size(copies[0]), (bars_width(cpu_count()), 26))
            keep(copies[0], "label-bars.png")
            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=5)

    def test_panel_height_comes_from_the_work_area(self):
        with Desktop(window_manager=False) as d:  # a window manager would announce its own
            announce_work_area(d.display, (0, 40, d.width, d.height - 40))
            d.write_settings(only("cpuBars", "cpuPercent"))
            proc = d.start_meridot()
            item = d.find_item(proc.pid)
            names, copies = watch_icon_names(d, item, 1)
            self.assertEqual(names, ["Meridot_b"])
            self.assertEqual(png_size(copies[0])[1], 40)
            keep(copies[0], "label-40px.png")
            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=5)

    def test_no_display_on_shows_the_name_as_text_and_writes_no_picture(self):
        with Desktop() as d:
            d.write_settings(only())
            proc = d.start_meridot()
            item = d.find_item(proc.pid)
            self.assertTrue(wait_until(lambda: d.item_property(item, "XAyatanaLabel") == "Meridot", 5))
            time.sleep(2.5)  # one more fast update
            self.assertEqual(d.item_property(item, "XAyatanaLabel"), "Meridot")
            icon = d.item_property(item, "IconName")
            self.assertIn(icon, GENERIC_ICONS)
            self.assertTrue(not icon.startswith("/") or os.path.isfile(icon), "a missing picture: %s" % icon)
            self.assertEqual(label_files(d), [])
            d.panel_screenshot("label-text-panel")
            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=5)


class PanelSizeTest(unittest.TestCase):
    @unittest.skipUnless(shutil.which("xfconf-query"), "needs xfconf-query")
    def test_the_label_follows_the_panel_to_a_new_size(self):
        with Desktop() as d:
            proc = d.start_meridot()
            item = d.find_item(proc.pid)

            def picture_height():
                name = d.item_property(item, "IconName")
                path = os.path.join(d.runtime, name + ".png")
                try:
                    return png_size(path)[1]
                except (FileNotFoundError, AssertionError):
                    return None
            self.assertTrue(wait_until(lambda: picture_height() == d.work_area()[1], 10))
            d.run(["xfconf-query", "-c", "xfce4-panel", "-p", "/panels/panel-1/size", "-s", "48"])
            grown = wait_until(lambda: d.work_area()[1] if d.work_area()[1] >= 48 else None, 10)
            self.assertTrue(grown, "the panel did not grow")
            self.assertTrue(wait_until(lambda: picture_height() == grown, 15),
                            "the label stayed %r pixels high in a %d pixel panel" % (picture_height(), grown))
            d.panel_screenshot("label-panel-48")


class UnchangedPicturesTest(unittest.TestCase):
    def test_a_picture_like_the_last_is_not_sent_and_the_directory_is_not_touched(self):
        with Desktop() as d:
            # Swap in use stays as it is for a while (none here, or nothing that moves in seconds).
            d.write_settings(only("swapUsed"))
            proc = d.start_meridot()
            item = d.find_item(proc.pid)
            self.assertTrue(wait_until(lambda: d.item_property(item, "IconName") == "Meridot_b", 5))
            first = os.stat(os.path.join(d.runtime, "Meridot_b.png"))
            directory = os.stat(d.runtime)
            names, _ = watch_icon_names(d, item, 2, timeout=7)
            self.assertEqual(names, ["Meridot_b"], "a picture like the one shown was handed over again")
            self.assertEqual(os.stat(os.path.join(d.runtime, "Meridot_b.png")).st_mtime_ns, first.st_mtime_ns)
            self.assertEqual(os.stat(d.runtime).st_mtime_ns, directory.st_mtime_ns)
            # A steady tooltip: the host shows the description over the picture.
            self.assertEqual(d.item_property(item, "IconAccessibleDesc"), "Meridot")
            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=5)


class LabelFilesAtExitTest(unittest.TestCase):
    def test_quit_removes_the_label_files_and_sigterm_leaves_the_pictures(self):
        with Desktop() as d:
            for how in ("quit", "sigterm"):
                with self.subTest(exit=how):
                    d.clear_lock()
                    proc = d.start_meridot()
                    item = d.find_item(proc.pid)
                    names, _ = watch_icon_names(d, item, 2)
                    self.assertEqual(names, ["Meridot_b", "Meridot_a"])
                    self.assertEqual(label_files(d), ["Meridot_a.png", "Meridot_b.png"])
                    if how == "quit":
                        d.click_menu(item, "Quit")
                        self.assertEqual(proc.wait(timeout=10), 0)
                        self.assertEqual(label_files(d), [])
                    else:
                        proc.send_signal(signal.SIGTERM)
                        self.assertEqual(proc.wait(timeout=5), 0)
                        self.assertEqual(label_files(d), ["Meridot_a.png", "Meridot_b.png"])


class MenuTitleHoldTest(unittest.TestCase):
    """Panels show the item's title as a tooltip again whenever it changes: while the item's menu is open
    the title stays as it was (the label text beside the icon goes on), and the held title goes out as
    soon as the menu closes."""

    def test_title_is_held_while_the_menu_is_open_and_follows_after(self):
        with Desktop() as d:
            d.write_settings("[general]\npanelStyle=compact\n" + only("cpuPercent"))
            proc = d.start_meridot()
            item = d.find_item(proc.pid)
            self.assertTrue(wait_until(lambda: d.item_property(item, "Title").startswith("Meridot: "), 10),
                            "no figures in the title: %r" % d.item_property(item, "Title"))
            children = [processes.busy_child("mdt-hold", 60) for _ in range(4)]
            try:
                d.menu_about_to_show(item)  # as a panel opens the menu
                d.menu_event(item, "opened")
                held = d.item_property(item, "Title")
                titles, labels = set(), set()
                end = time.monotonic() + 7  # three 2-second samples
                while time.monotonic() < end:
                    titles.add(d.item_property(item, "Title"))
                    labels.add(d.item_property(item, "XAyatanaLabel"))
                    time.sleep(0.2)
                self.assertGreater(len(labels), 1, "the figures did not change: this case shows nothing")
                self.assertEqual(titles, {held}, "the title changed while the menu was open")

                d.menu_event(item, "closed")
                self.assertTrue(wait_until(lambda: d.item_property(item, "Title") != held, 3),
                                "the title stayed held after the menu closed")
                self.assertEqual(d.item_property(item, "Title"), "Meridot: " + d.item_property(item, "XAyatanaLabel"))
            finally:
                for child in children:
                    processes.end_child(child)
            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=5)


class LabelDirectoryTest(unittest.TestCase):
    """Pictures with fixed names in a shared /tmp would let another user's
    pictures into the panel: without a usable runtime directory they go to a
    private directory of the user's own, and Meridot says why."""

    def test_without_a_usable_runtime_directory_a_private_one_is_used(self):
        private = "/tmp/Meridot-%d" % os.getuid()
        with Desktop() as d:
            layer = os.path.join(d.private_tmp, os.path.basename(private))
            shared = os.path.join(d.tmp, "shared-run")
            os.makedirs(shared)
            os.chmod(shared, 0o1777)
            cases = [(None, "XDG_RUNTIME_DIR is not set"),
                     (shared, "XDG_RUNTIME_DIR %s is writable by others" % shared)]
            for runtime, reason in cases:
                with self.subTest(reason=reason):
                    proc = d.start_meridot(env={"XDG_RUNTIME_DIR": runtime})
                    item = d.find_item(proc.pid)
                    self.assertEqual(d.item_property(item, "IconThemePath"), private)
                    self.assertTrue(wait_until(lambda: os.path.isdir(layer) and
                                               any(n.startswith("Meridot_") for n in os.listdir(layer))))
                    info = os.lstat(layer)
                    self.assertEqual((stat.S_IMODE(info.st_mode), info.st_uid), (0o700, os.getuid()))
                    self.assertEqual([n for n in os.listdir(shared)], [])
                    proc.send_signal(signal.SIGTERM)
                    proc.wait(timeout=5)
                    with open(os.path.join(d.tmp, "Meridot.log")) as f:
                        self.assertIn("Meridot: %s; the label pictures go to %s\n" % (reason, private), f.read())

    @unittest.skipUnless(os.getuid() == 0, "giving a directory away needs root")
    def test_a_private_directory_made_first_by_another_user_is_not_used(self):
        private = "/tmp/Meridot-%d" % os.getuid()
        with Desktop() as d:
            layer = os.path.join(d.private_tmp, os.path.basename(private))
            os.makedirs(layer)
            planted = os.path.join(layer, "Meridot_b.png")
            theirs = os.path.join(harness.SOURCE_DIR, "assets", "go-up-symbolic.png")
            shutil.copy(theirs, planted)
            os.chmod(layer, 0o777)
            os.chown(layer, 65534, 65534)
            proc = d.start_meridot(env={"XDG_RUNTIME_DIR": None})
            item = d.find_item(proc.pid)
            path = d.item_property(item, "IconThemePath")
            self.assertTrue(path.startswith(private + "-"), path)
            fresh = os.path.join(d.private_tmp, os.path.basename(path))
            self.assertTrue(wait_until(lambda: os.path.isdir(fresh) and "Meridot_b.png" in os.listdir(fresh)))
            self.assertEqual(stat.S_IMODE(os.lstat(fresh).st_mode), 0o700)
            with open(planted, "rb") as a, open(theirs, "rb") as b:
                self.assertEqual(a.read(), b.read(), "the planted picture is left alone")
            # One directory of a new name for the run (the crash report's and the pictures'), gone at exit:
            # two were left behind at every start.
            made = lambda: sorted(n for n in os.listdir(d.private_tmp) if n.startswith(os.path.basename(private) + "-"))
            self.assertEqual(made(), [os.path.basename(path)])
            d.click_menu(item, "Quit")
            self.assertEqual(proc.wait(timeout=10), 0)
            self.assertEqual(made(), [])


def fill(path):
    """Writes to `path` until its file system is full."""
    with open(path, "ab", buffering=0) as f:
        try:
            while True:
                f.write(b"f" * 4096)
        except OSError:
            pass
        try:
            while True:
                f.write(b"f")
        except OSError:
            pass


class LabelFullDiskTest(unittest.TestCase):
    """A picture that could not be written (a full disk) replaced the shown
    file with an empty one: the panel showed figures and a missing icon in
    turn. The last good picture stays, the reason is said once, and pictures
    come again when there is room."""

    @unittest.skipUnless(os.getuid() == 0, "a file system of its own needs root")
    def test_a_full_disk_keeps_the_last_good_picture_shown(self):
        with Desktop() as d:
            runtime = os.path.join(d.tmp, "small-run")
            os.makedirs(runtime, mode=0o700)
            busy = processes.busy_child("busy", seconds=60, duty=0.5)  # figures that change
            try:
                proc = d.start_meridot(env={"XDG_RUNTIME_DIR": runtime}, tmpfs={runtime: "size=512k,mode=0700"})
                item = d.find_item(proc.pid)
                inside = "/proc/%d/root%s" % (proc.pid, runtime)  # the small tmpfs, as Meridot sees it
                picture = lambda name: os.path.join(inside, name + ".png")
                self.assertTrue(wait_until(lambda: d.item_property(item, "IconName").startswith("Meridot_") and
                                           os.path.exists(picture(d.item_property(item, "IconName"))), 10))
                shown = d.item_property(item, "IconName")
                # Full, and the picture not shown removed: the next one needs room that is not there.
                fill(os.path.join(inside, "filler"))
                for name in os.listdir(inside):
                    if name.startswith("Meridot_") and name != shown + ".png":
                        os.unlink(os.path.join(inside, name))
                fill(os.path.join(inside, "filler"))
                seen = set()
                deadline = time.monotonic() + 8
                while time.monotonic() < deadline:
                    name = d.item_property(item, "IconName")
                    seen.add(name)
                    with open(picture(name), "rb") as f:
                        self.assertTrue(f.read().endswith(b"IEND\xaeB`\x82"), "%s is not a whole picture" % name)
                    time.sleep(0.1)
                self.assertEqual(seen, {shown})
                with open(os.path.join(d.tmp, "Meridot.log")) as f:
                    self.assertEqual(f.read().count("the label picture could not be written"), 1)

                os.unlink(os.path.join(inside, "filler"))
                self.assertTrue(wait_until(lambda: d.item_property(item, "IconName") != shown, 10),
                                "no new picture once there is room again")
                with open(picture(d.item_property(item, "IconName")), "rb") as f:
                    self.assertTrue(f.read().endswith(b"IEND\xaeB`\x82"))
                with open(os.path.join(d.tmp, "Meridot.log")) as f:
                    self.assertIn("label pictures are written to %s again" % runtime, f.read())
                proc.send_signal(signal.SIGTERM)
                proc.wait(timeout=5)
            finally:
                processes.end_child(busy)


if __name__ == "__main__":
    harness.main()
