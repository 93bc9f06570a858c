#pragma once
// Our own icon in an old-style (XEmbed) tray, for panels that have no
// StatusNotifier host: the toolkit's status icon, made when it is shown and
// destroyed when it goes, so that a tray never keeps a stray icon of ours.

#include <gtk/gtk.h>

#include <functional>
#include <string>

class TrayIcon {
public:
    std::function<void(unsigned button, unsigned time)> onClicked;  // a left or right click on the icon
    std::function<void()> onSizeChanged;                             // the tray gave the icon another size

    TrayIcon() = default;
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    /// Puts the icon into the tray (it asks the tray manager to embed it), or takes it out.
    void show(bool shown);
    /// Whether the icon is in the tray or on its way there.
    bool shown() const { return icon != nullptr; }
    /// The side of the icon's square in the tray in logical pixels; 0 before the tray has embedded it.
    int size() const;
    /// Shows a picture drawn for size() (ARGB32); on a scaled screen the toolkit enlarges it, as its tray
    /// icon draws pictures only at one pixel per logical pixel.
    void setPicture(cairo_surface_t* picture);
    /// Shows an icon of the theme by name, or a picture file by its absolute path.
    void setIcon(const std::string& nameOrPath);
    /// The text the tray shows over the icon.
    void setTooltip(const std::string& text);
    /// The icon's place on the screen; false before it is embedded.
    bool geometry(GdkRectangle& area) const;
    /// Opens `menu` against the icon for the click of `button` at `time`.
    void popupMenu(GtkMenu* menu, unsigned button, unsigned time);

private:
    static void onActivate(GtkStatusIcon* icon, void* self);
    static void onPopupMenu(GtkStatusIcon* icon, unsigned button, unsigned time, void* self);
    static gboolean onSize(GtkStatusIcon* icon, int size, void* self);

    GtkStatusIcon* icon = nullptr;
    std::string tooltip;
};
