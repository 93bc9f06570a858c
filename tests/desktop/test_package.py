"""The Debian package on this very machine: built from the build in
MERIDOT_BUILD_DIR with cpack, installed with apt-get, /usr/bin/Meridot run in
the headless desktop (under strace, to see which files it opens), then purged;
nothing of it may stay behind.

Needs root or passwordless sudo, and a machine where no Meridot is installed:
it never touches one that is there already."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import unittest
from unittest import mock

import harness
from harness import SOURCE_DIR, Desktop, pages, popup, wait_until
from harness.processes import live_pid, status_field

BUILD_DIR = os.environ.get("MERIDOT_BUILD_DIR", os.path.join(SOURCE_DIR, "build"))
DEB_NAME = "meridot_1.10_amd64.deb"
INSTALLED = "/usr/bin/Meridot"
ICON_DIR = "/usr/share/meridot/icons"
GENERIC_ICON = "example.meridot.Meridot"  # the installed application icon, before the first picture
OPENED = re.compile(r'^\d+\s+openat\([^,]+, "([^"]+)", [^)]*\) = \d+', re.M)
PATH_ARGUMENT = re.compile(r'"(/[^"]*)"')


def root_command():
    """The prefix that runs a command as root, or None when there is no way to."""
    if os.getuid() == 0:
        return []
    if shutil.which("sudo") and subprocess.run(["sudo", "-n", "true"], capture_output=True).returncode == 0:
        return ["sudo", "-n"]
    return None


def dpkg_status(package):
    """dpkg's abbreviated status ("ii", "rc" …), or "" for a package dpkg does not know."""
    result = subprocess.run(["dpkg-query", "-W", "-f=${db:Status-Abbrev}", package], capture_output=True, text=True)
    status = result.stdout.strip() if result.returncode == 0 else ""
    return "" if status.startswith("un") else status


def package_paths(deb):
    """The absolute paths in the package's data, directories included."""
    listing = subprocess.run(["dpkg-deb", "-c", deb], check=True, capture_output=True, text=True).stdout
    paths = []
    for line in listing.splitlines():
        name = line.split(None, 5)[5].split(" -> ")[0]
        path = os.path.normpath(name.lstrip("."))
        if path != "/":
            paths.append(path)
    return paths


class InstalledPackageTest(unittest.TestCase):
    def setUp(self):
        self.sudo = root_command()
        if self.sudo is None:
            self.skipTest("installing the package needs root or passwordless sudo")
        status = dpkg_status("meridot")
        if status:
            self.skipTest("meridot is installed here already (dpkg status %r); this test leaves it alone" % status)
        if os.path.lexists(INSTALLED):
            self.skipTest("%s exists and comes from no meridot package; this test leaves it alone" % INSTALLED)
        if not os.path.isfile(os.path.join(BUILD_DIR, "CPackConfig.cmake")):
            self.skipTest("no configured build in %s" % BUILD_DIR)
        self.work = tempfile.mkdtemp(prefix="meridot-package-")
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)

    def as_root(self, argv, check=True):
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        return subprocess.run(self.sudo + argv, check=check, capture_output=True, text=True, env=env)

    def build_package(self):
        # Into a directory of its own, so that the build's own _CPack_Packages stays untouched.
        subprocess.run(["cpack", "-G", "DEB", "-B", self.work, "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake")],
                       check=True, capture_output=True, text=True)
        deb = os.path.join(self.work, DEB_NAME)
        self.assertTrue(os.path.isfile(deb), os.listdir(self.work))
        return deb

    def test_package_installs_runs_from_usr_and_purges_without_a_trace(self):
        deb = self.build_package()
        paths = package_paths(deb)
        self.assertIn(INSTALLED, paths)
        there_before = {p for p in paths if os.path.lexists(p)}

        # Without the recommended tools: the machine is to be left as it was, and
        # everything the package depends on is here because the program was built here.
        apt = ["apt-get", "-o", "DPkg::Lock::Timeout=300", "--no-install-recommends"]
        plan = self.as_root(apt + ["install", "-s", deb]).stdout
        self.assertEqual(re.findall(r"^Inst (\S+)", plan, re.M), ["meridot"], plan)

        try:
            self.as_root(apt + ["install", "-y", deb])
            self.assertEqual(dpkg_status("meridot"), "ii")
            listed = self.as_root(["dpkg", "-L", "meridot"]).stdout.split("\n")
            self.assertEqual(set(paths), {p for p in listed if p not in ("", "/.")})
            self.check_installed_program()
        finally:
            purge = self.as_root(["dpkg", "-P", "meridot"], check=False)
        self.assertEqual(purge.returncode, 0, purge.stdout + purge.stderr)
        self.assertEqual(dpkg_status("meridot"), "")
        self.assertEqual([p for p in paths if p not in there_before and os.path.lexists(p)], [])
        self.assertEqual([p for p in there_before if not os.path.lexists(p)], [], "purge took what was there before")

    def check_installed_program(self):
        with Desktop() as d, mock.patch.dict(os.environ, MERIDOT_BIN=shutil.which("strace")):
            # strace -D keeps Meridot the process that was started, so that the
            # host's item belongs to proc.pid; the tracer runs as its grandchild.
            # Its log goes outside /tmp, which Meridot sees through an overlay.
            trace = os.path.join(d.tmp, "trace.log")
            strace = ["-D", "-f", "--seccomp-bpf", "-qq", "-e", "trace=%file", "-e", "signal=none",
                      "-s", "4096", "-o", trace, INSTALLED]
            proc = d.start_meridot(env=pages.A11Y_ENV, argv=strace)
            tracer = status_field(proc.pid, "TracerPid")
            self.assertNotEqual(tracer, 0, "Meridot runs under strace")
            item = d.find_item(proc.pid)

            name = wait_until(lambda: (lambda n: n if n.startswith("Meridot_") else None)(
                d.item_property(item, "IconName")), 10)
            self.assertIsNotNone(name, "no label picture was handed over")
            self.assertEqual(d.item_property(item, "IconThemePath"), d.runtime)
            self.assertTrue(os.path.exists(os.path.join(d.runtime, name + ".png")))
            d.panel_screenshot("package-panel")

            pages.open_page(d, proc, item, "Help", "Help")
            popup.popup_screenshot(d, proc.pid, "package-help")
            proc.send_signal(signal.SIGTERM)
            self.assertEqual(proc.wait(timeout=10), 0)
            self.assertTrue(wait_until(lambda: not live_pid(tracer), 10), "strace did not finish")
            with open(trace) as f:
                log = f.read()

        icons = {os.path.basename(p) for p in OPENED.findall(log) if os.path.dirname(p) == ICON_DIR}
        self.assertGreaterEqual(len(icons), 5, "the popup's icons are read from " + ICON_DIR)
        self.assertLessEqual(icons, set(os.listdir(ICON_DIR)))
        # The shells that run lspci and the like look at their $PWD, which is ours.
        tree = os.path.realpath(SOURCE_DIR) + "/"
        touched = sorted({p for p in PATH_ARGUMENT.findall(log)
                          if (os.path.realpath(p) + "/").startswith(tree) and p != os.getcwd()})
        self.assertEqual(touched, [], "the installed program looks into the source tree")


if __name__ == "__main__":
    harness.main()
