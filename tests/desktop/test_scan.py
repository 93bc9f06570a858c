"""The process scan, the program's dearest work, runs only while a process
page is on the screen: not behind a closed popup, and at once when the page
is shown again. Read with strace from outside, as the kernel sees it."""

import re
import subprocess
import time
import unittest

import harness
from harness import Desktop, pages, popup

PROCESS_FILE = re.compile(r'openat\([^,]+, "/proc/\d+/stat"')


def process_files_opened(pid, seconds):
    """How many /proc/PID/stat files the process opens in the next `seconds`."""
    tracer = subprocess.Popen(["strace", "-f", "-qq", "-p", str(pid), "-e", "trace=openat"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    time.sleep(seconds)
    tracer.terminate()
    _, err = tracer.communicate(timeout=10)
    return len(PROCESS_FILE.findall(err))


class ScanTest(unittest.TestCase):
    def test_no_scan_behind_a_closed_popup_and_one_at_once_when_the_page_returns(self):
        with Desktop() as d:
            proc = d.start_meridot()
            item = d.find_item(proc.pid)
            pages.open_page(d, proc, item, "All Processes", pointer=(960, 500))
            self.assertGreater(process_files_opened(proc.pid, 6), 50, "the open page is scanned")
            d.menu_about_to_show(item)  # opening the menu closes the popup
            self.assertTrue(popup.wait_popup_closed(d, proc.pid))
            # A scan the worker had begun before the close runs to its end (on a loaded machine that may
            # take a second or two); none may start after it.
            time.sleep(2.5)
            self.assertEqual(process_files_opened(proc.pid, 11), 0, "scanned behind the closed popup")

            tracer = subprocess.Popen(["strace", "-f", "-qq", "-p", str(proc.pid), "-e", "trace=openat"],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            time.sleep(1)
            pages.open_page(d, proc, item, "All Processes", pointer=(960, 500))
            time.sleep(1)  # well before the next 5 s tick
            tracer.terminate()
            _, err = tracer.communicate(timeout=10)
            self.assertGreater(len(PROCESS_FILE.findall(err)), 50, "no scan when the page came back")


if __name__ == "__main__":
    harness.main()
