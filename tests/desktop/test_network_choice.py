"""The network interface stored in the settings is the one measured, from the
first label picture on; the settings page goes back to the automatic choice and
says which interface the panel shows.

The test builds a small network of its own: a namespace for Meridot with two
veth links into a peer namespace, "busy0" (traffic both ways during the test)
and "idle0" (no traffic now, but the most bytes received before, so that it
is what Meridot picks by itself)."""

import os
import signal
import subprocess
import unittest

import harness
from harness import Desktop, pages, wait_until
from test_settings_page import choose

SENDER = r"""
import socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
end = time.monotonic() + float(sys.argv[2])
payload = b"m" * 1400
# Bursts, few wake-ups: on a loaded machine each turn the sender gets still moves tens of kilobytes,
# so the busy link never reads as a one-digit rate.
while time.monotonic() < end:
    for _ in range(20):
        try:
            s.sendto(payload, (sys.argv[1], 9))
        except OSError:
            pass
    time.sleep(0.01)
"""

GREEN = (0, 255, 0)


def ip(*args):
    subprocess.run(["ip"] + list(args), check=True, capture_output=True)


class Network:
    def __init__(self):
        tag = str(os.getpid())
        self.ns, self.peer = "mdt-" + tag, "mdt-" + tag + "-peer"
        self.senders = []

    def __enter__(self):
        ip("netns", "add", self.ns)
        ip("netns", "add", self.peer)
        for index, name in ((1, "busy"), (2, "idle")):
            ip("link", "add", name + "0", "netns", self.ns, "type", "veth", "peer", "name", name + "1", "netns", self.peer)
            ip("-n", self.ns, "addr", "add", "10.213.%d.1/30" % index, "dev", name + "0")
            ip("-n", self.peer, "addr", "add", "10.213.%d.2/30" % index, "dev", name + "1")
            ip("-n", self.ns, "link", "set", name + "0", "up")
            ip("-n", self.peer, "link", "set", name + "1", "up")
        ip("-n", self.ns, "link", "set", "lo", "up")
        return self

    def send(self, from_ns, to_address, seconds):
        p = subprocess.Popen(["ip", "netns", "exec", from_ns, "/usr/bin/python3", "-c", SENDER, to_address,
                              str(seconds)])
        self.senders.append(p)
        return p

    def __exit__(self, *exc):
        for p in self.senders:
            if p.poll() is None:
                p.kill()
            p.wait()
        for ns in (self.ns, self.peer):
            subprocess.run(["ip", "netns", "del", ns], capture_output=True)
        return False


def green_pixels(png_path):
    """How many pixels of the picture are drawn in the network colour."""
    out = subprocess.run(["convert", png_path, "-alpha", "off", "txt:-"], check=True, capture_output=True,
                         text=True).stdout
    count = 0
    for line in out.splitlines()[1:]:
        rgb = line.split("(", 1)[1].split(")", 1)[0].split(",")[:3]
        r, g, b = (float(v) for v in rgb)
        if g > 150 and r < 110 and b < 110:
            count += 1
    return count


class NetworkChoiceTest(unittest.TestCase):
    def first_picture_green(self, d, net, selected):
        general = "[general]\nselectedNetwork=%s\n" % selected if selected else "[general]\n"
        d.write_settings(general + "[items]\nnetworkSpeed=true\ncpuPercent=false\ncpuBars=false\n"
                         "temperature=false\ngpuPercent=false\nmemoryFree=false\nswapUsed=false\n"
                         "[colors]\nnetworkSpeed=#00FF00\n")
        for name in ("Meridot_a.png", "Meridot_b.png"):
            if os.path.exists(os.path.join(d.runtime, name)):
                os.unlink(os.path.join(d.runtime, name))
        proc = d.start_meridot(netns=net.ns)
        try:
            item = d.find_item(proc.pid)
            self.assertTrue(wait_until(lambda: d.item_property(item, "IconName") == "Meridot_b", 5),
                            "no first picture")
            picture = d.screenshot_path("network-first-picture-%s" % (selected or "default"))
            subprocess.run(["cp", os.path.join(d.runtime, "Meridot_b.png"), picture], check=True)
            return green_pixels(picture)
        finally:
            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=5)

    @unittest.skipUnless(os.getuid() == 0, "network namespaces need root")
    def test_stored_interface_is_measured_from_the_first_sample(self):
        with Network() as net, Desktop() as d:
            # idle0 first takes in more bytes than busy0 will, then falls silent
            net.send(net.peer, "10.213.2.1", 1.5).wait()
            # Senders that outlast the three starts on a loaded machine (they are ended on leaving).
            senders = [net.send(net.peer, "10.213.1.1", 600), net.send(net.ns, "10.213.1.2", 600)]
            idle_default = self.first_picture_green(d, net, "")
            busy = self.first_picture_green(d, net, "busy0")
            self.assertEqual([p.poll() for p in senders], [None, None], "the traffic on busy0 stopped early")
            idle_chosen = self.first_picture_green(d, net, "idle0")
            print("network colour pixels: default %d, busy0 %d, idle0 %d" % (idle_default, busy, idle_chosen))
            self.assertGreater(idle_chosen, 0, "the network segment is drawn")
            self.assertGreater(busy, idle_chosen * 1.2, "a busy interface shows more digits than 0K")
            self.assertLess(abs(idle_default - idle_chosen), max(10, idle_chosen * 0.1))

    @unittest.skipUnless(os.getuid() == 0, "network namespaces need root")
    def test_the_page_goes_back_to_automatic_and_says_what_is_shown(self):
        with Network() as net, Desktop() as d:
            net.send(net.peer, "10.213.2.1", 1.5).wait()  # idle0: the most bytes, the automatic choice
            d.write_settings("[general]\nselectedNetwork=busy0\n")
            proc = d.start_meridot(netns=net.ns, env=pages.A11Y_ENV)
            try:
                item = d.find_item(proc.pid)
                pages.open_page(d, proc, item, "Settings", "Settings")

                def shown(t):
                    return t.find("label", lambda n: n.startswith("Shown on the panel: "))

                def says(name):
                    t = pages.wait_tree(d, proc, lambda t: shown(t) is not None and
                                        t.name(shown(t)) == "Shown on the panel: " + name, 5)
                    return t is not None

                choose(d, proc, "NET:", "busy0 (up)")  # shows the stored choice: choosing it changes nothing
                self.assertTrue(says("busy0"))
                self.assertEqual(d.stored("general", "selectedNetwork"), "busy0")

                choose(d, proc, "NET:", "Automatic")
                self.assertTrue(wait_until(lambda: d.stored("general", "selectedNetwork") is None, 5),
                                "stored: %r" % d.stored("general", "selectedNetwork"))
                self.assertTrue(says("idle0"), "the page does not say what is measured now")
            finally:
                proc.send_signal(signal.SIGTERM)
                proc.wait(timeout=5)


if __name__ == "__main__":
    harness.main()
