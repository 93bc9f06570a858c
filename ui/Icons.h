#pragma once
// The popup's icons: PNG files from the program's own icon directory. Single-
// colour glyphs are repainted in the dark palette's foreground while the dark
// palette is in force, and remembered so that a theme change can repaint them.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

/// A new image widget showing the icon "<name>.png" at the file's own pixel size
/// (the size argument is accepted for the toolkit's sake and ignored); an empty
/// image when the file is missing or unreadable.
GtkWidget* load_icon(const std::string& name, GtkIconSize size);
/// A new button whose image is load_icon(name, size).
GtkWidget* icon_button(const std::string& name, GtkIconSize size);
/// Reloads every registered monochrome image from its file for the current dark flag.
void refresh_recolorable_icons();

/// The icon directory, fixed on first use: "$SNAP/usr/share/meridot/icons",
/// "$APPDIR/usr/share/meridot/icons", the executable's "../share/meridot/icons"
/// (the first that is a directory), else the source tree's asset directory.
const std::string& icon_directory();
/// The directory rule itself: snap and appdir are the variables' values (null
/// when unset), exePath the executable's path (empty when unknown); devDir is
/// returned, unchecked, when no other candidate is a directory.
std::string choose_icon_directory(const char* snap, const char* appdir, const std::string& exePath,
                                  const std::string& devDir);
/// Makes icon_directory() return dir from now on; for tests only.
void set_icon_directory_for_testing(const std::string& dir);

/// Whether the buffer is a single-colour glyph: it has alpha, at least one
/// visible pixel (alpha > 15), and under a tenth of the visible pixels are
/// coloured (channel spread > 50). False for buffers without alpha.
bool is_monochrome(const GdkPixbuf* pixbuf);
/// Sets R, G and B of every pixel to the colour "#RRGGBB" (0 when it is not
/// hexadecimal), keeping alpha.
void paint_pixbuf(GdkPixbuf* pixbuf, const std::string& colour);

/// The images currently registered for repainting, in load order.
const std::vector<GtkWidget*>& recolorable_icons();
