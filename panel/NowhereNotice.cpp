/*
 * Composes the message for a desktop that cannot show the item and delivers it. Delivery writes to
 * stderr first, so the text is out even when the session bus or the notification service is
 * absent; the two bus calls that may follow block the caller for up to 2000 ms each.
 */
#include "panel/NowhereNotice.h"

#include <gio/gio.h>

#include <cstdio>

#include "i18n/L10n.h"

namespace {

constexpr const char* gnomeExtensionPackage = "gnome-shell-extension-appindicator";
constexpr int kNotifyMilliseconds = 2000;

// Whole entries are compared: ubuntu:GNOME loses its first 7 characters and then matches, while
// GNOME-Classic alone does not.
bool names_gnome(std::string_view desktops) {
    while (!desktops.empty()) {
        const std::size_t colon = desktops.find(':');
        if (desktops.substr(0, colon) == "GNOME") return true;
        if (colon == std::string_view::npos) break;
        desktops.remove_prefix(colon + 1);
    }
    return false;
}

}  // namespace

std::string nowhere_message(std::string_view currentDesktop) {
    std::string message = L10n::tr("panel.none");
    if (names_gnome(currentDesktop)) message += "\n" + L10n::tr("panel.none.gnome", gnomeExtensionPackage);
    return message;
}

void say_nowhere(const std::string& message, const std::string& icon) {
    std::fprintf(stderr, "Meridot: %s\n", message.c_str());
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return;
    // Not started for us: a desktop without a notification service gets the line on stderr alone.
    GVariant* owned = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", "org.freedesktop.Notifications"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
        kNotifyMilliseconds, nullptr, nullptr);
    // Stays false when the query fails or times out, so no notification is tried.
    gboolean hasOwner = FALSE;
    if (owned) {
        g_variant_get(owned, "(b)", &hasOwner);
        g_variant_unref(owned);
    }
    if (hasOwner) {
        // The id 0 asks for a new notification and -1 leaves its duration to the service; a failed
        // call is ignored.
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
            "Notify",
            g_variant_new("(susssasa{sv}i)", "Meridot", 0u, icon.c_str(), "Meridot", message.c_str(), nullptr,
                          nullptr, -1),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kNotifyMilliseconds, nullptr, nullptr);
        if (reply) g_variant_unref(reply);
    }
    g_object_unref(bus);
}
