#include "panel/TrayIcon.h"

// GtkStatusIcon is GTK 3's only XEmbed tray icon; the toolkit marks it deprecated in favour of
// StatusNotifier items, which these trays do not host.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

TrayIcon::~TrayIcon() { show(false); }

void TrayIcon::show(bool shown) {
    if (shown == this->shown()) return;
    if (!shown) {
        g_signal_handlers_disconnect_by_data(icon, this);
        gtk_status_icon_set_visible(icon, FALSE);
        g_object_unref(icon);
        icon = nullptr;
        return;
    }
    icon = gtk_status_icon_new();
    // No gtk_status_icon_set_name(): it unrealizes the tray window that is already on its way to the tray,
    // and the toolkit then complains about a configure it never asked for.
    gtk_status_icon_set_title(icon, "Meridot");
    if (!tooltip.empty()) gtk_status_icon_set_tooltip_text(icon, tooltip.c_str());
    g_signal_connect(icon, "activate", G_CALLBACK(onActivate), this);
    g_signal_connect(icon, "popup-menu", G_CALLBACK(onPopupMenu), this);
    g_signal_connect(icon, "size-changed", G_CALLBACK(onSize), this);
}

int TrayIcon::size() const {
    return icon && gtk_status_icon_is_embedded(icon) ? gtk_status_icon_get_size(icon) : 0;
}

void TrayIcon::setPicture(cairo_surface_t* picture) {
    if (!icon || !picture) return;
    // Not a loadable icon of the PNG: the toolkit then loads it at the tray's size hint, which is in device
    // pixels, as logical ones, and shows only the middle of it on a scaled screen.
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_surface(picture, 0, 0, cairo_image_surface_get_width(picture),
                                                    cairo_image_surface_get_height(picture));
    if (!pixbuf) return;
    gtk_status_icon_set_from_pixbuf(icon, pixbuf);
    g_object_unref(pixbuf);
}

void TrayIcon::setIcon(const std::string& nameOrPath) {
    if (!icon) return;
    if (!nameOrPath.empty() && nameOrPath.front() == '/') gtk_status_icon_set_from_file(icon, nameOrPath.c_str());
    else gtk_status_icon_set_from_icon_name(icon, nameOrPath.c_str());
}

void TrayIcon::setTooltip(const std::string& text) {
    if (text == tooltip) return;
    tooltip = text;
    if (icon) gtk_status_icon_set_tooltip_text(icon, text.c_str());
}

bool TrayIcon::geometry(GdkRectangle& area) const {
    if (!icon || !gtk_status_icon_is_embedded(icon)) return false;
    GdkRectangle place{};
    if (!gtk_status_icon_get_geometry(icon, nullptr, &place, nullptr) || place.width <= 0 || place.height <= 0)
        return false;
    area = place;
    return true;
}

void TrayIcon::popupMenu(GtkMenu* menu, unsigned button, unsigned time) {
    if (!icon) return;
    gtk_menu_popup(menu, nullptr, nullptr, gtk_status_icon_position_menu, icon, button, time);
}

void TrayIcon::onActivate(GtkStatusIcon*, void* self) {
    auto* tray = static_cast<TrayIcon*>(self);
    if (tray->onClicked) tray->onClicked(1, gtk_get_current_event_time());
}

void TrayIcon::onPopupMenu(GtkStatusIcon*, unsigned button, unsigned time, void* self) {
    auto* tray = static_cast<TrayIcon*>(self);
    if (tray->onClicked) tray->onClicked(button, time);
}

gboolean TrayIcon::onSize(GtkStatusIcon*, int, void* self) {
    auto* tray = static_cast<TrayIcon*>(self);
    if (tray->onSizeChanged) tray->onSizeChanged();
    // The picture is drawn again for the new size; until then the toolkit scales the old one.
    return FALSE;
}

G_GNUC_END_IGNORE_DEPRECATIONS
