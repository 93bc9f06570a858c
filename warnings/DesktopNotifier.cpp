/*
 * Sends desktop notifications over the session bus and tracks whether a service can take them. The
 * constructor starts two asynchronous queries, a watch on the service's name and a list of the
 * names the bus can start; their callbacks set the flags and the shared connection once the main
 * loop runs. Until one of them has stored that connection, notify() returns false.
 */
#include "warnings/DesktopNotifier.h"

#include <cstring>

namespace {

constexpr const char* serviceName = "org.freedesktop.Notifications";
constexpr const char* servicePath = "/org/freedesktop/Notifications";

}  // namespace

DesktopNotifier::DesktopNotifier() : cancellable(g_cancellable_new()) {
    watchId = g_bus_watch_name(G_BUS_TYPE_SESSION, serviceName, G_BUS_NAME_WATCHER_FLAGS_NONE, onAppeared,
                               onVanished, this, nullptr);
    // Most desktops start their notification service on its first message; a name nobody owns yet must
    // not keep those notifications back.
    if (GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        g_dbus_connection_call(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 5000,
                               cancellable, onActivatableNames, this);
        g_object_unref(connection);
    }
}

DesktopNotifier::~DesktopNotifier() {
    // Has to come before the object goes: the pending call still holds `this`, and cancelling
    // makes its finish return an error, so the callback leaves without touching it.
    g_cancellable_cancel(cancellable);
    g_object_unref(cancellable);
    if (watchId) g_bus_unwatch_name(watchId);
    if (bus) g_object_unref(bus);
}

void DesktopNotifier::onAppeared(GDBusConnection* connection, const char*, const char*, void* self) {
    auto* notifier = static_cast<DesktopNotifier*>(self);
    // Either callback may come first; whichever does takes the one reference that the destructor
    // drops.
    if (!notifier->bus) notifier->bus = G_DBUS_CONNECTION(g_object_ref(connection));
    notifier->owned = true;
}

// The connection is kept, so a service that the bus can start may still be reached after its owner
// has left.
void DesktopNotifier::onVanished(GDBusConnection*, const char*, void* self) {
    static_cast<DesktopNotifier*>(self)->owned = false;
}

void DesktopNotifier::onActivatableNames(GObject* source, GAsyncResult* result, void* self) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (!reply) {
        // Cancelled: the notifier is gone, and `self` with it.
        g_clear_error(&error);
        return;
    }
    auto* notifier = static_cast<DesktopNotifier*>(self);
    GVariantIter* names = nullptr;
    g_variant_get(reply, "(as)", &names);
    const char* name = nullptr;
    // "&s" borrows each string from the reply, so names are compared before the reply is released.
    while (g_variant_iter_loop(names, "&s", &name))
        if (std::strcmp(name, serviceName) == 0) notifier->activatable = true;
    g_variant_iter_free(names);
    g_variant_unref(reply);
    if (notifier->activatable && !notifier->bus) notifier->bus = G_DBUS_CONNECTION(g_object_ref(source));
}

bool DesktopNotifier::notify(const std::string& summary, const std::string& body) {
    if (!available() || !bus) return false;
    // Started only after the early return, because g_variant_new below is what uses up both
    // builders.
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string("Meridot"));
    g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(1));
    // (app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout): the service's
    // own timeout, no actions. No callback: the call asks for no answer and returns at once.
    g_dbus_connection_call(bus, serviceName, servicePath, serviceName, "Notify",
                           g_variant_new("(susssasa{sv}i)", "Meridot", 0u, "dialog-warning", summary.c_str(),
                                         body.c_str(), &actions, &hints, -1),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    // True means the message was handed to the connection, not that it was shown; a later error
    // goes unreported.
    return true;
}
