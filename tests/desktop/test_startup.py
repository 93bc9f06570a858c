"""Start-up, the indicator and its menu, single instance and shutdown, read
from outside the way a panel and a user see them."""

import os
import shutil
import signal
import subprocess
import time
import unittest

import harness
from harness import Desktop, meridot, processes, wait_until

ENGLISH_MENU = ["CPU", "GPU", "Memory and Network", "All Processes", "My Processes", "Help", "About", "Settings", "Quit"]
# A second start given no session bus: it cannot ask the running one to show its popup.
NO_BUS = {"DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent"}
GERMAN_MENU = ["CPU", "GPU", "Speicher und Netzwerk", "Alle Prozesse", "Meine Prozesse", "Hilfe", "Info", "Einstellungen", "Beenden"]


class IndicatorTest(unittest.TestCase):
    def test_registers_with_the_host_as_a_system_monitor(self):
        with Desktop() as d:
            started = time.monotonic()
            proc = d.start_meridot()
            elapsed = time.monotonic() - started
            print("registration after %.0f ms" % (elapsed * 1000))
            item = d.find_item(proc.pid)
            self.assertEqual(d.item_property(item, "Id"), "meridot")
            self.assertEqual(d.item_property(item, "Category"), "SystemServices")
            self.assertEqual(d.item_property(item, "Status"), "Active")
            icon = d.item_property(item, "IconName")
            # The generic icon (the application's own, else our picture by its path, which must exist),
            # or already the first picture.
            self.assertTrue(icon in ("example.meridot.Meridot", "Meridot_a", "Meridot_b") or os.path.isfile(icon), icon)
            self.assertEqual(d.item_property(item, "IconThemePath"), d.runtime)

            entries = d.menu_entries(item)
            self.assertEqual([label for _, label, kind in entries if kind != "separator"], ENGLISH_MENU)
            kinds = ["sep" if kind == "separator" else "item" for _, _, kind in entries]
            self.assertEqual(kinds, ["item"] * 7 + ["sep", "item", "sep", "item"])

            path = d.panel_screenshot("startup-panel")
            self.assertTrue(os.path.getsize(path) > 0)
            proc.send_signal(signal.SIGTERM)
            self.assertEqual(proc.wait(timeout=5), 0)

    def test_menu_follows_the_environment_language(self):
        cases = [
            ({"LANG": "de_DE.UTF-8"}, GERMAN_MENU),
            ({"LANG": "C.UTF-8", "LANGUAGE": "de"}, GERMAN_MENU),
            ({"LANG": "sr_RS@latin"}, ENGLISH_MENU),  # not one of ours: English
        ]
        with Desktop() as d:
            for env, expected in cases:
                with self.subTest(env=env):
                    proc = d.start_meridot(env=env)
                    item = d.find_item(proc.pid)
                    self.assertEqual(d.menu_labels(item), expected)
                    proc.send_signal(signal.SIGTERM)
                    self.assertEqual(proc.wait(timeout=5), 0)


def mapped_libraries(pid):
    """The file names of the shared objects mapped into process `pid`."""
    with open("/proc/%d/maps" % pid) as f:
        return {os.path.basename(line.split()[-1]) for line in f if ".so" in line}


class PlainStartTest(unittest.TestCase):
    """Started as a session starts it (no mount namespace, Mesa's GLX present):
    the toolkit must not bring up OpenGL, which Meridot never draws with. On a
    display where Meridot is the first toolkit client the old program mapped
    libGL, the swrast driver and LLVM (about 87 MB resident). Prints the
    resident memory and the time from start to registration."""

    @unittest.skipIf(meridot.real_meridot_running(), "the user's own Meridot holds the real lock")
    def test_no_gl_stack_is_loaded(self):
        with Desktop(panel=False, window_manager=False) as d:
            # An old-style tray under openbox (neither is a toolkit client), so that Meridot draws its label
            # there: with nothing that could show it, it would draw nothing at all. tint2 takes the tray only
            # beside a window manager.
            if shutil.which("tint2") and shutil.which("openbox"):
                d.spawn("openbox", ["openbox"])
                time.sleep(0.5)
                d.spawn("tint2", ["tint2"])
                time.sleep(1)
            proc = d.start_meridot(plain=True, wait=False)
            try:
                time.sleep(3)  # the first label and the first full sample
                self.assertIsNone(proc.poll())
                libraries = mapped_libraries(proc.pid)
                gl = sorted(n for n in libraries if n.startswith(("libGLX", "libGL.", "libLLVM", "swrast")))
                self.assertEqual(gl, [], "OpenGL libraries mapped")
                with open("/proc/%d/environ" % proc.pid, "rb") as f:
                    self.assertNotIn(b"GDK_GL=", f.read(), "nothing to pass on to the programs it starts")
                print("plain start, first client: VmRSS %.1f MiB" % (processes.status_field(proc.pid, "VmRSS") / 1024))
            finally:
                proc.send_signal(signal.SIGTERM)
                proc.wait(timeout=5)
            self.assertFalse(os.path.lexists(meridot.REAL_LOCK), "the real lock goes with it")
        with Desktop() as d:
            started = time.monotonic()
            proc = d.start_meridot(plain=True)
            registered = time.monotonic() - started
            try:
                time.sleep(3)
                print("plain start beside xfwm4 and the panel: registered after %.0f ms, VmRSS %.1f MiB"
                      % (registered * 1000, processes.status_field(proc.pid, "VmRSS") / 1024))
            finally:
                proc.send_signal(signal.SIGTERM)
                proc.wait(timeout=5)


class LifecycleTest(unittest.TestCase):
    def test_quit_from_the_menu_ends_cleanly(self):
        with Desktop() as d:
            proc = d.start_meridot()
            item = d.find_item(proc.pid)
            with open(d.lock_path) as f:
                self.assertEqual(f.read(), str(proc.pid))  # no newline
            d.click_menu(item, "Quit")
            self.assertEqual(proc.wait(timeout=10), 0)
            self.assertFalse(d.lock_exists())
            leftovers = [n for n in os.listdir(d.runtime) if n.startswith("Meridot_")]
            self.assertEqual(leftovers, [])

    def test_termination_signals_remove_the_lock(self):
        with Desktop() as d:
            for sig in (signal.SIGTERM, signal.SIGINT):
                with self.subTest(signal=sig):
                    proc = d.start_meridot()
                    self.assertTrue(d.lock_exists())
                    proc.send_signal(sig)
                    self.assertEqual(proc.wait(timeout=5), 0)
                    self.assertFalse(d.lock_exists())

    def test_second_start_leaves_the_first_alone(self):
        with Desktop() as d:
            first = d.start_meridot(shared=True)
            before = os.stat(d.lock_path)
            # Without a bus to ask the first one on (test_navigation asks it), it says that one runs.
            second = d.start_meridot(wait=False, shared=True, env=NO_BUS)
            self.assertEqual(second.wait(timeout=10), 0)
            self.assertIsNone(first.poll())
            after = os.stat(d.lock_path)
            self.assertEqual((before.st_ino, before.st_mtime_ns), (after.st_ino, after.st_mtime_ns))
            with open(d.lock_path) as f:
                self.assertEqual(f.read(), str(first.pid))
            self.assertEqual(len([i for i in d.registered_items() if d.pid_of(i.split("/")[0]) == second.pid]), 0)
            with open(os.path.join(d.tmp, "Meridot.log")) as f:
                self.assertIn("Meridot is already running (pid %d)\n" % first.pid, f.read())
            first.send_signal(signal.SIGTERM)
            first.wait(timeout=5)

    def test_stale_or_garbled_lock_files_do_not_block(self):
        dead = subprocess.Popen(["true"])
        dead.wait()
        cases = {
            "dead pid": str(dead.pid),
            "garbage": "not a pid",
            "empty": "",
            "process group": "0",  # kill(0, 0) would always succeed
            "negative": "-1",
            # Left by a Meridot killed with -9: the pid now names some live process of ours, but nobody
            # holds the lock, so it is stale all the same.
            "live pid, no holder": str(os.getpid()),
        }
        with Desktop() as d:
            for name, content in cases.items():
                with self.subTest(case=name):
                    d.clear_lock()
                    with open(d.lock_path, "w") as f:
                        f.write(content)
                    proc = d.start_meridot()
                    with open(d.lock_path) as f:
                        self.assertEqual(f.read(), str(proc.pid))
                    proc.send_signal(signal.SIGTERM)
                    proc.wait(timeout=5)

    def test_lock_file_symlink_is_not_followed(self):
        with Desktop() as d:
            victim = os.path.join(d.tmp, "victim")
            with open(victim, "w") as f:
                f.write(str(os.getpid()))  # a live pid: trusting the link would stop the start
            d.clear_lock()
            os.symlink(victim, d.lock_path)
            proc = d.start_meridot()
            with open(victim) as f:
                self.assertEqual(f.read(), str(os.getpid()))
            self.assertFalse(os.path.islink(d.lock_path))
            with open(d.lock_path) as f:
                self.assertEqual(f.read(), str(proc.pid))
            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=5)

    def test_an_unusable_lock_file_is_said_and_one_instance_kept_all_the_same(self):
        def directory(path):
            os.mkdir(path)

        def theirs(path):
            with open(path, "w") as f:
                f.write(str(os.getpid()))
            os.chown(path, 65534, 65534)

        cases = [("a directory", directory, "Is a directory"),
                 ("a FIFO", os.mkfifo, "not a regular file")]
        if os.getuid() == 0:
            cases.append(("another user's file", theirs, "owned by another user"))
        for name, plant, reason in cases:
            # A desktop each: its /tmp is a layer over the real one, planted before anything looks at it.
            with self.subTest(case=name), Desktop() as d:
                d.clear_lock()
                plant(d.lock_path)
                first = d.start_meridot(shared=True)
                second = d.start_meridot(wait=False, shared=True, env=NO_BUS)
                self.assertEqual(second.wait(timeout=10), 0, "the second start ends")
                self.assertIsNone(first.poll())
                with open(os.path.join(d.tmp, "Meridot.log")) as f:
                    said = f.read()
                # The path as Meridot sees it, in the desktop's own /tmp.
                self.assertIn("Meridot: lock: %s: %s\n" % (meridot.REAL_LOCK, reason), said)
                self.assertIn("Meridot is already running (pid %d)\n" % first.pid, said)
                with open(os.path.join(d.runtime, "Meridot.lock")) as f:
                    self.assertEqual(f.read(), str(first.pid))
                first.send_signal(signal.SIGTERM)
                self.assertEqual(first.wait(timeout=5), 0)
                self.assertFalse(os.path.exists(os.path.join(d.runtime, "Meridot.lock")))

    @unittest.skipUnless(os.getuid() == 0, "giving a file away needs root")
    def test_lock_file_of_another_owner_is_not_trusted(self):
        with Desktop() as d:
            d.clear_lock()
            with open(d.lock_path, "w") as f:
                f.write(str(os.getpid()))
            os.chown(d.lock_path, 65534, 65534)
            proc = d.start_meridot()
            self.assertIsNone(proc.poll())
            proc.send_signal(signal.SIGTERM)
            self.assertEqual(proc.wait(timeout=5), 0)


if __name__ == "__main__":
    harness.main()
