"""The harness of Meridot's desktop tests, one module for each concern:

  session    the headless desktop: Xvfb, private session bus, window manager,
             panel, temporary home
  meridot    Meridot started in it with a private /tmp, its lock, its settings file
  bus        the item, its properties and its menu, read over D-Bus as a panel does
  screen     the X screen: windows, the panel, screenshots and their colours
  processes  waiting, ending processes by pid, /proc, busy children
  popup      the one way to find the popup, close it, probe its grab
  pages      the one way to open a page; the accessibility tree; clicks and keys
  portal     the desktop portal's settings played by a stand-in
  hosts      other desktops' panels (Xfce tray, LXQt, KDE, GNOME on X11); clicks and keys there
  trays      panels with only an XEmbed tray (tint2, i3bar, trayer), a bare openbox; the tray's owner
  wayland    GNOME Shell as a Wayland session
  sway       sway with waybar's tray, run as an unprivileged user
  wlpointer  a wlr virtual pointer: clicks under sway

Tests import the modules they use (`from harness import pages, popup`) and the
names below."""

from .processes import wait_until
from .screen import ARTIFACTS
from .meridot import SOURCE_DIR
from .session import Desktop, main

__all__ = ["ARTIFACTS", "SOURCE_DIR", "Desktop", "main", "wait_until"]
