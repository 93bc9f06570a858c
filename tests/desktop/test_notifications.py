"""Desktop notifications of the warnings: with the switch on, one
notification on the desktop's bus when a figure crosses its level, and no
more while it stays there; with the switch off, none; and without a working
notification service the label goes on being drawn as before."""

import time
import unittest

from harness import Desktop, main, processes, wait_until
from harness.notifications import break_notification_service, notifications, start_notification_service
from harness.processes import busy_child, end_child

# CPU at 10 % or more: three busy children keep it there on a machine of up to 30 CPUs.
SETTINGS = "[general]\ncpuWarning=10\nnotifications=%s\n[items]\ncpuPercent=true\n"
BUSY = 3


class NotificationsTest(unittest.TestCase):
    def busy(self):
        for i in range(BUSY):
            child = busy_child("meridot-busy%d" % i)
            self.addCleanup(end_child, child)

    def start(self, d, switch):
        d.write_settings(SETTINGS % switch)
        self.busy()
        proc = d.start_meridot()
        item = d.find_item(proc.pid)
        self.assertIsNotNone(item)
        return proc, item

    def test_one_notification_when_the_cpu_crosses_its_level(self):
        with Desktop() as d:
            start_notification_service(d)
            self.start(d, "true")
            sent = wait_until(lambda: notifications(d), 15)
            self.assertTrue(sent, "a notification reaches the desktop's service")
            app, summary, body = sent[0]
            self.assertEqual(app, "Meridot")
            self.assertEqual(summary, "Meridot")
            self.assertRegex(body, r"^CPU usage has reached \d+ %$")
            time.sleep(6)  # three more ticks above the level
            self.assertEqual(len(notifications(d)), 1, "one notification per crossing, not one per tick")

    def test_none_with_the_switch_off(self):
        with Desktop() as d:
            start_notification_service(d)
            self.start(d, "false")
            time.sleep(6)
            self.assertEqual(notifications(d), [])

    def test_without_a_service_the_label_goes_on(self):
        with Desktop() as d:
            break_notification_service(d)
            proc, item = self.start(d, "true")
            # Each new picture goes out under the other of two names: count the changes.
            changes, last = 0, d.item_property(item, "IconName")
            deadline = time.monotonic() + 12
            while time.monotonic() < deadline and changes < 3:
                name = d.item_property(item, "IconName")
                changes += name != last
                last = name
                time.sleep(0.1)
            self.assertGreaterEqual(changes, 3, "pictures keep coming every tick")
            self.assertTrue(processes.live_pid(proc.pid))
            self.assertFalse(d.name_has_owner("org.freedesktop.Notifications"))


if __name__ == "__main__":
    main()
