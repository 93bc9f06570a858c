"""The settings file as the running program reads it, and the packaged
desktop entry."""

import os
import signal
import subprocess
import time
import unittest

import harness
from harness import SOURCE_DIR, Desktop, wait_until

ENGLISH_MENU = ["CPU", "GPU", "Memory and Network", "All Processes", "My Processes", "Help", "About", "Settings", "Quit"]
GERMAN_MENU = ["CPU", "GPU", "Speicher und Netzwerk", "Alle Prozesse", "Meine Prozesse", "Hilfe", "Info", "Einstellungen", "Beenden"]


def first_picture(d, proc):
    """The bytes of the first label picture the item names."""
    item = d.find_item(proc.pid)
    path = os.path.join(d.runtime, "Meridot_b.png")
    if not wait_until(lambda: d.item_property(item, "IconName") == "Meridot_b", 5):
        raise AssertionError("no picture was handed over")
    with open(path, "rb") as f:
        return f.read()


class SettingsFileTest(unittest.TestCase):
    def test_without_a_file_nothing_is_created(self):
        with Desktop() as d:
            proc = d.start_meridot()
            time.sleep(3)  # the first label pictures are drawn
            self.assertFalse(os.path.exists(d.config_dir))
            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=5)
            self.assertFalse(os.path.exists(d.config_dir))

    def test_files_as_people_write_them_are_read_and_left_alone(self):
        cases = [
            ("the language applies", "[general]\nlanguage=de\n", GERMAN_MENU),
            ("a header without ']' opens its section", "[general\nlanguage=de\n", GERMAN_MENU),
            ("CRLF keeps '\\r' in the code: no such language", "[general]\r\nlanguage=de\r\n", ENGLISH_MENU),
            ("a bad theme, unknown keys and repeated kinds do not stop the start",
             "[general]\ntheme=purple\nlanguage=de\nfuture=1\n[items]\nbogus=true\ncpuPercent=false\n"
             "cpuPercent=true\n[colors]\nnotAKind=#123456\ncpuPercent=pink\n", GERMAN_MENU),
        ]
        with Desktop() as d:
            for rule, text, menu in cases:
                with self.subTest(rule):
                    d.write_settings(text)
                    proc = d.start_meridot()
                    item = d.find_item(proc.pid)
                    self.assertEqual(d.menu_labels(item), menu)
                    first_picture(d, proc)
                    proc.send_signal(signal.SIGTERM)
                    proc.wait(timeout=5)
                    with open(d.settings_path, newline="") as f:
                        self.assertEqual(f.read(), text, "nothing is saved at start or exit")
                    for name in ("Meridot_a.png", "Meridot_b.png"):
                        if os.path.exists(os.path.join(d.runtime, name)):
                            os.unlink(os.path.join(d.runtime, name))


class PackagingTest(unittest.TestCase):
    def test_desktop_entry_is_valid(self):
        path = os.path.join(SOURCE_DIR, "packaging", "Meridot.desktop")
        result = subprocess.run(["desktop-file-validate", path], capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))


if __name__ == "__main__":
    harness.main()
