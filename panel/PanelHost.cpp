#include "panel/PanelHost.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/KernelFiles.h"

namespace {

constexpr const char* watcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* watcherPath = "/StatusNotifierWatcher";
constexpr int kCallMilliseconds = 1000;

// Each host by the comm of the process that owns the watcher. The kernel cuts comm at 15 characters:
// "ayatana-indicator-application-service" arrives as "ayatana-indicat". Xfce's status tray may run
// inside the panel or in a plugin wrapper that names itself "panel-N-systray"; MATE's
// "notification-area-applet" arrives as "notification-ar".
struct HostName {
    PanelHost host;
    std::string_view name;
};
constexpr std::array<HostName, 9> hostNames = {{
    {PanelHost::ayatana, "ayatana"},
    {PanelHost::gnomeShell, "gnome-shell"},
    {PanelHost::kde, "kde"},
    {PanelHost::xfcePanel, "xfce4-panel"},
    {PanelHost::lxqtPanel, "lxqt-panel"},
    {PanelHost::waybar, "waybar"},
    {PanelHost::mateNotificationArea, "mate-notification-area"},
    {PanelHost::xapp, "xapp-sn-watcher"},
    {PanelHost::other, "other"},
}};

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

PanelHost panel_host_from_comm(std::string_view comm) {
    if (comm.empty()) return PanelHost::none;
    if (startsWith(comm, "ayatana-indicat")) return PanelHost::ayatana;
    if (comm == "gnome-shell") return PanelHost::gnomeShell;
    // kded5 owns the watcher in Plasma 5, kded6 in Plasma 6; plasmashell when it runs without kded.
    if (startsWith(comm, "kded") || comm == "plasmashell") return PanelHost::kde;
    if (comm == "xfce4-panel" || (startsWith(comm, "panel-") && comm.find("systray") != std::string_view::npos))
        return PanelHost::xfcePanel;
    if (comm == "lxqt-panel") return PanelHost::lxqtPanel;
    if (comm == "waybar") return PanelHost::waybar;
    if (comm == "notification-ar") return PanelHost::mateNotificationArea;
    if (comm == "xapp-sn-watcher") return PanelHost::xapp;
    return PanelHost::other;
}

const char* panel_host_name(PanelHost host) {
    for (const HostName& entry : hostNames)
        if (entry.host == host) return entry.name.data();
    return "none";
}

PanelStyle panel_style_for(PanelStyleSetting setting, PanelHost host) {
    // Hosts that draw the item's label text beside its icon.
    const bool showsLabelText = host == PanelHost::ayatana || host == PanelHost::gnomeShell;
    if (setting == PanelStyleSetting::wide) return PanelStyle::wide;
    if (setting == PanelStyleSetting::compact) return showsLabelText ? PanelStyle::iconAndText : PanelStyle::square;
    switch (host) {
    case PanelHost::gnomeShell: return PanelStyle::iconAndText;
    case PanelHost::kde:
    case PanelHost::xfcePanel:
    case PanelHost::lxqtPanel:
    case PanelHost::waybar:
    // Both scale any picture to fit one square: the wide one shrank to a line a few pixels high.
    case PanelHost::mateNotificationArea:
    case PanelHost::xapp: return PanelStyle::square;
    case PanelHost::none:
    case PanelHost::ayatana:
    case PanelHost::other: return PanelStyle::wide;
    }
    return PanelStyle::wide;
}

bool reads_item_pixmap(PanelHost host) {
    return host == PanelHost::kde || host == PanelHost::gnomeShell || host == PanelHost::lxqtPanel ||
           host == PanelHost::mateNotificationArea || host == PanelHost::xapp;
}

int square_icon_size(PanelHost host, int panelHeight) {
    switch (host) {
    // Plasma's and LXQt's trays draw items at 22 pixels whatever the panel's size; waybar at 16 unless told.
    case PanelHost::kde:
    case PanelHost::lxqtPanel: return 22;
    case PanelHost::waybar: return 16;
    // MATE's notification area sizes an item's picture to the item's height: the panel's whole thickness.
    case PanelHost::mateNotificationArea: return std::clamp(panelHeight, 16, 64);
    // Cinnamon's xapp applet scales every picture to its panel's icon size, 24 in the default 40-pixel panel.
    case PanelHost::xapp: return std::clamp(panelHeight * 6 / 10, 16, 48);
    // GNOME's extension shows an item's icon at the top bar's icon size, 16 pixels: a larger picture would only
    // be converted pixel by pixel in its JavaScript and then scaled down.
    case PanelHost::gnomeShell: return 16;
    // The Xfce status tray and the others follow the panel: a little less than its thickness.
    default: return std::clamp(panelHeight - 4, 16, 64);
    }
}

bool host_hides_item_pictures(PanelHost host, bool buttonImages) {
    // MATE's notification area puts an item's picture on a button as the button's image, which GTK draws
    // only where gtk-button-images is on: MATE's settings daemon turns it on (MATE's "buttons have icons",
    // on by default); without the daemon, or with that setting off, each item is an empty pixel-wide button.
    return host == PanelHost::mateNotificationArea && !buttonImages;
}

PanelHostWatch::PanelHostWatch() {
    watchId = g_bus_watch_name(G_BUS_TYPE_SESSION, watcherName, G_BUS_NAME_WATCHER_FLAGS_NONE, onAppeared,
                               onVanished, this, nullptr);
}

PanelHostWatch::~PanelHostWatch() {
    if (watchId) g_bus_unwatch_name(watchId);
    if (signalId) g_dbus_connection_signal_unsubscribe(bus, signalId);
    if (bus) g_object_unref(bus);
}

void PanelHostWatch::set(PanelHost host, bool hostRegistered) {
    if (answered && host == current && hostRegistered == registered) return;
    answered = true;
    current = host;
    registered = hostRegistered;
    if (onChanged) onChanged();
}

bool PanelHostWatch::readHostRegistered(GDBusConnection* connection) {
    GVariant* reply = g_dbus_connection_call_sync(
        connection, watcherName, watcherPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", watcherName, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, kCallMilliseconds, nullptr, nullptr);
    if (!reply) return true;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    const bool known = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN);
    const bool registered = !known || g_variant_get_boolean(value);
    g_variant_unref(value);
    g_variant_unref(reply);
    return registered;
}

void PanelHostWatch::onAppeared(GDBusConnection* connection, const char*, const char* owner, void* self) {
    auto* watch = static_cast<PanelHostWatch*>(self);
    // A host that registers or leaves later (plasmashell after kded5, a tray restarted beside the watcher)
    // is told by the watcher's signals.
    if (!watch->signalId) {
        watch->bus = G_DBUS_CONNECTION(g_object_ref(connection));
        watch->signalId = g_dbus_connection_signal_subscribe(connection, watcherName, watcherName, nullptr,
                                                             watcherPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                             onWatcherSignal, watch, nullptr);
    }
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetConnectionUnixProcessID", g_variant_new("(s)", owner), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        kCallMilliseconds, nullptr, nullptr);
    const bool hostRegistered = readHostRegistered(connection);
    if (!reply) {
        watch->set(PanelHost::other, hostRegistered);
        return;
    }
    guint32 pid = 0;
    g_variant_get(reply, "(u)", &pid);
    g_variant_unref(reply);
    watch->set(panel_host_from_comm(kernel::first_line("/proc/" + std::to_string(pid) + "/comm")), hostRegistered);
}

void PanelHostWatch::onVanished(GDBusConnection*, const char*, void* self) {
    static_cast<PanelHostWatch*>(self)->set(PanelHost::none, false);
}

void PanelHostWatch::onWatcherSignal(GDBusConnection* connection, const char*, const char*, const char*,
                                     const char* signal, GVariant*, void* self) {
    auto* watch = static_cast<PanelHostWatch*>(self);
    const std::string_view name = signal ? signal : "";
    if (watch->current == PanelHost::none) return;
    // Another host may still be registered when one leaves: the watcher says.
    if (name == "StatusNotifierHostRegistered") watch->set(watch->current, true);
    else if (name == "StatusNotifierHostUnregistered") watch->set(watch->current, readHostRegistered(connection));
}
