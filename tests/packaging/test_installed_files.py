"""What `cmake --install` puts under /usr for the desktop, checked with the
tools that desktops and Debian check it with: the menu entry, the AppStream
metainfo, the application icon and the manual page, staged into a temporary
directory (DESTDIR) from the build in MERIDOT_BUILD_DIR.

The autostart entry that the program writes is validated by the unit tests
(AutostartTest)."""

import configparser
import glob
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET

BUILD_DIR = os.environ.get("MERIDOT_BUILD_DIR", "")
PREFIX = "/usr"
APP_ID = "example.meridot.Meridot"
ICON_SIZES = [16, 24, 32, 48, 64, 128, 256]


def cache_value(name):
    """A value of the build's CMakeCache.txt (the configured version, address …)."""
    with open(os.path.join(BUILD_DIR, "CMakeCache.txt")) as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition("=")
            if key.split(":")[0] == name:
                return value
    raise KeyError(name)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        raise AssertionError("%s is not a PNG" % path)
    return struct.unpack(">II", head[16:24])


def setUpModule():
    global STAGE, ROOT
    if not BUILD_DIR:
        raise unittest.SkipTest("MERIDOT_BUILD_DIR is not set (ctest sets it)")
    STAGE = tempfile.mkdtemp(prefix="meridot-stage-")
    subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", PREFIX], check=True, capture_output=True,
                   env=dict(os.environ, DESTDIR=STAGE))
    ROOT = STAGE + PREFIX


def tearDownModule():
    if "STAGE" in globals():
        shutil.rmtree(STAGE, ignore_errors=True)


def staged(*parts):
    return os.path.join(ROOT, *parts)


class MenuEntryTest(unittest.TestCase):
    PATH = ("share", "applications", "Meridot.desktop")

    def test_entry_passes_desktop_file_validate(self):
        result = subprocess.run(["desktop-file-validate", staged(*self.PATH)], capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))

    def test_entry_starts_the_installed_program_by_name_with_the_application_icon(self):
        entry = configparser.RawConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(staged(*self.PATH))
        main = entry["Desktop Entry"]
        self.assertEqual((main["Exec"], main["Terminal"], main["Icon"]), ("Meridot", "false", APP_ID))
        self.assertTrue(os.access(staged("bin", main["Exec"]), os.X_OK))


class MetainfoTest(unittest.TestCase):
    def setUp(self):
        self.path = staged("share", "metainfo", APP_ID + ".metainfo.xml")
        self.root = ET.parse(self.path).getroot()

    def test_appstreamcli_accepts_the_file_and_the_tree(self):
        # validate-tree also finds the desktop entry that <launchable> names.
        for argv in (["validate", "--no-net", self.path], ["validate-tree", "--no-net", STAGE]):
            with self.subTest(argv[0]):
                result = subprocess.run(["appstreamcli"] + argv, capture_output=True, text=True)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertNotRegex(result.stdout, r"(?m)^\s*[EW]:")

    def test_newest_release_is_the_project_version(self):
        releases = [r.get("version") for r in self.root.iter("release")]
        self.assertEqual(releases[:1], [cache_value("CMAKE_PROJECT_VERSION")])

    def test_licence_is_the_projects(self):
        self.assertEqual(self.root.findtext("project_license"), "GPL-3.0-or-later")

    def test_names_the_installed_desktop_entry_icon_and_program(self):
        self.assertEqual(self.root.findtext("id"), APP_ID)
        launchable = self.root.findtext("launchable")
        self.assertTrue(os.path.isfile(staged("share", "applications", launchable)), launchable)
        self.assertEqual(self.root.findtext("icon"), APP_ID)
        self.assertEqual([b.text for b in self.root.iter("binary")], ["Meridot"])
        images = [i.text for i in self.root.iter("image")]
        self.assertIn("https://meridot.example/screenshots/panel.png", images)


class ApplicationIconTest(unittest.TestCase):
    def test_every_size_is_installed_at_its_size(self):
        hicolor = staged("share", "icons", "hicolor")
        for size in ICON_SIZES:
            with self.subTest(size=size):
                path = os.path.join(hicolor, "%dx%d" % (size, size), "apps", APP_ID + ".png")
                self.assertEqual(png_size(path), (size, size))
        svg = ET.parse(os.path.join(hicolor, "scalable", "apps", APP_ID + ".svg")).getroot()
        self.assertEqual(svg.tag, "{http://www.w3.org/2000/svg}svg")
        installed = sorted(os.path.relpath(p, hicolor) for p in glob.glob(os.path.join(hicolor, "*", "apps", "*")))
        self.assertEqual(len(installed), len(ICON_SIZES) + 1, installed)


class ManualPageTest(unittest.TestCase):
    def setUp(self):
        self.path = staged("share", "man", "man1", "Meridot.1.gz")

    def render(self, *options):
        env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80", MANROFFSEQ="")
        return subprocess.run(["man"] + list(options) + ["-l", self.path], capture_output=True, text=True, env=env)

    def test_man_renders_the_page_without_warnings(self):
        # What lintian runs on manual pages.
        result = self.render("--warnings", "-E", "UTF-8", "-Tutf8", "-Z")
        self.assertEqual((result.returncode, result.stderr), (0, ""))

    def test_page_carries_the_configured_version_and_crash_report_address(self):
        text = self.render().stdout
        self.assertRegex(text, r"Meridot %s\s" % re.escape(cache_value("CMAKE_PROJECT_VERSION")))
        self.assertIn(cache_value("MERIDOT_CRASH_REPORT_ADDRESS"), text)
        self.assertNotRegex(text, r"@[A-Z_]+@", "a variable left unconfigured")



class CopyrightTest(unittest.TestCase):
    """/usr/share/doc/meridot/copyright in Debian's machine-readable format: the
    program's GPL-3.0-or-later, the Adwaita icons' own licence, and the LICENSE
    text beside the sources being the GPL's third version."""

    def test_names_both_licences(self):
        with open(staged("share", "doc", "meridot", "copyright")) as f:
            text = f.read()
        self.assertTrue(text.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"))
        stanzas = [dict(re.findall(r"(?m)^(Files|License): (.+)$", block)) for block in text.split("\n\n")]
        files = {s["Files"]: s["License"] for s in stanzas if "Files" in s}
        self.assertEqual(files, {"*": "GPL-3.0-or-later", "assets/*": "LGPL-3 or CC-BY-SA-3.0-US"})
        described = {s["License"] for s in stanzas if "Files" not in s and "License" in s}
        self.assertEqual(described, {"GPL-3.0-or-later", "LGPL-3", "CC-BY-SA-3.0-US"})

    def test_license_file_is_the_gpl_3(self):
        source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "LICENSE")
        with open(source) as f:
            head = f.read(200)
        self.assertIn("GNU GENERAL PUBLIC LICENSE", head)
        self.assertIn("Version 3, 29 June 2007", head)

if __name__ == "__main__":
    unittest.main(verbosity=2)
