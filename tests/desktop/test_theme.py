"""Light or dark: the theme setting, the desktop portal's colour scheme (read
at start and followed through its change signal) and the toolkit theme's name,
checked on the popup's pixels: the dark background #2D2D2D and the About
page's icon repainted in #EAEAEA, or the light theme with the icon as shipped (#2E3436)."""

import os
import shutil
import time
import unittest

from harness import Desktop, main, wait_until
from harness.pages import A11Y_ENV, open_page, tree
from harness.popup import popup_window, wait_popup_closed
from harness.portal import portal_call, portal_reads, start_portal
from harness.screen import colours_in, pixel

from gi.repository import GLib  # noqa: E402


DARK_BG = "#2D2D2D"
DARK_INK = "#EAEAEA"
LIGHT_INK = "#2E3436"


class ThemeTest(unittest.TestCase):
    def start(self, theme, portal=None, gtk_theme=None):
        """A desktop with the setting, the portal stand-in (its colour scheme) and
        the toolkit theme name, and Meridot started in it."""
        d = Desktop()
        d.__enter__()
        self.addCleanup(d.__exit__, None, None, None)
        d.write_settings("[general]\ntheme=%s\n" % theme)
        if gtk_theme:
            gtk_dir = os.path.join(d.env["XDG_CONFIG_HOME"], "gtk-3.0")
            os.makedirs(gtk_dir, exist_ok=True)
            with open(os.path.join(gtk_dir, "settings.ini"), "w") as f:
                f.write("[Settings]\ngtk-theme-name=%s\n" % gtk_theme)
        if portal is not None:
            start_portal(d, portal)
        proc = d.start_meridot(env=A11Y_ENV)
        return d, proc, d.find_item(proc.pid)

    def look(self, d, proc, item, name):
        """Opens the About page, screenshots it; returns (background, colours of its heading's icon)."""
        page = open_page(d, proc, item, "About", "About", pointer=(960, 13))
        time.sleep(0.5)  # its natural height, placed again
        x, y, w, h = d.window_geometry(page.window)
        shot = d.screenshot(name, crop=(x, y, w, h))
        background = pixel(shot, w // 2, 3)  # the window's border, above the header
        icon = tree(d, proc).find("icon")
        self.assertIsNotNone(icon, "the About page's heading has its icon")
        n = tree(d, proc).nodes[icon]
        glyph = colours_in(shot, (n["x"] - x, n["y"] - y, n["w"], n["h"]))
        d.run(["xdotool", "mousemove", "300", "900", "click", "1"])
        self.assertTrue(wait_popup_closed(d, proc.pid))
        return background, glyph

    def assertDark(self, look):
        background, glyph = look
        self.assertEqual(background, DARK_BG)
        self.assertIn(DARK_INK, glyph, "the icon is repainted")
        self.assertNotIn(LIGHT_INK, glyph)

    def assertLight(self, look):
        background, glyph = look
        self.assertNotEqual(background, DARK_BG)
        self.assertIn(LIGHT_INK, glyph, "the icon is as shipped")
        self.assertNotIn(DARK_INK, glyph)

    def test_auto_follows_the_portal_and_its_change_signal(self):
        d, proc, item = self.start("auto", portal=1)
        self.assertDark(self.look(d, proc, item, "theme-auto-portal-dark"))

        portal_call(d, "SetColorScheme", GLib.Variant("(u)", (2,)))
        self.assertTrue(wait_until(lambda: portal_reads(d) >= 2, 5), "the change makes Meridot ask again")
        self.assertLight(self.look(d, proc, item, "theme-auto-portal-light"))

        reads = portal_reads(d)
        portal_call(d, "EmitSettingChanged",
                    GLib.Variant("(ssv)", ("org.freedesktop.appearance", "accent-color", GLib.Variant("u", 1))))
        portal_call(d, "EmitSettingChanged",
                    GLib.Variant("(ssv)", ("org.gnome.desktop.interface", "color-scheme", GLib.Variant("u", 1))))
        time.sleep(1)
        self.assertEqual(portal_reads(d), reads, "other keys change nothing")
        self.assertLight(self.look(d, proc, item, "theme-auto-other-key"))

        portal_call(d, "SetColorScheme", GLib.Variant("(u)", (1,)))
        self.assertTrue(wait_until(lambda: portal_reads(d) > reads, 5))
        self.assertDark(self.look(d, proc, item, "theme-auto-portal-dark-again"))

        # "No preference" after dark: the toolkit's own (light) theme decides,
        # not the dark variant Meridot asked the toolkit for a moment ago.
        reads = portal_reads(d)
        portal_call(d, "SetColorScheme", GLib.Variant("(u)", (0,)))
        self.assertTrue(wait_until(lambda: portal_reads(d) > reads, 5))
        self.assertLight(self.look(d, proc, item, "theme-auto-no-preference"))

        with open(os.path.join(d.tmp, "Meridot.log"), errors="replace") as f:
            log = f.read()
        self.assertNotIn("parsing error", log.lower(), "both stylesheets load cleanly")

    def test_portal_preference_wins_over_a_dark_toolkit_theme(self):
        d, proc, item = self.start("auto", portal=2, gtk_theme="Adwaita-dark")
        _, glyph = self.look(d, proc, item, "theme-portal-light-over-adwaita-dark")
        self.assertIn(LIGHT_INK, glyph)
        self.assertNotIn(DARK_INK, glyph)

    def test_no_preference_falls_back_to_the_toolkit_theme_name(self):
        for portal, gtk_theme in ((0, "Adwaita-dark"), (None, "Adwaita-Dark"), (None, None)):
            with self.subTest(portal=portal, gtk_theme=gtk_theme):
                d, proc, item = self.start("auto", portal=portal, gtk_theme=gtk_theme)
                look = self.look(d, proc, item, "theme-fallback-%s-%s" % (portal, gtk_theme))
                if gtk_theme:
                    self.assertDark(look)
                else:
                    self.assertLight(look)

    @unittest.skipUnless(shutil.which("xfsettingsd") and shutil.which("xfconf-query"), "needs xfce4-settings")
    def test_a_live_theme_change_of_the_desktop_is_followed_without_a_portal(self):
        d, proc, item = self.start("auto")
        # Xfce's settings daemon hands the theme to every program through XSETTINGS, as in a session.
        d.spawn("xfsettingsd", ["xfsettingsd", "--no-daemon", "--replace"])
        time.sleep(1.5)
        self.assertLight(self.look(d, proc, item, "theme-xfce-before"))
        d.run(["xfconf-query", "-c", "xsettings", "-p", "/Net/ThemeName", "-n", "-t", "string", "-s", "Adwaita-dark"])
        time.sleep(1.5)
        self.assertDark(self.look(d, proc, item, "theme-xfce-after"))

    def test_explicit_setting_does_not_ask_the_portal(self):
        for theme, portal in (("dark", 2), ("light", 1)):
            with self.subTest(theme=theme):
                d, proc, item = self.start(theme, portal=portal)
                look = self.look(d, proc, item, "theme-setting-%s" % theme)
                self.assertDark(look) if theme == "dark" else self.assertLight(look)
                portal_call(d, "SetColorScheme", GLib.Variant("(u)", (3 - portal,)))
                time.sleep(1)
                look = self.look(d, proc, item, "theme-setting-%s-after-change" % theme)
                self.assertDark(look) if theme == "dark" else self.assertLight(look)
                self.assertEqual(portal_reads(d), 0)
                self.assertIsNone(popup_window(d, proc.pid))


if __name__ == "__main__":
    main()
