#pragma once
// Desktop notifications through org.freedesktop.Notifications on the
// session bus. Sent without waiting for an answer, so that a slow or missing
// notification service never holds up the main loop; sent only while a
// service owns the name or the bus can start one.

#include <gio/gio.h>

#include <string>

class DesktopNotifier {
public:
    /// Starts watching the service's name and asks, without waiting, whether the bus can start one.
    DesktopNotifier();
    ~DesktopNotifier();
    DesktopNotifier(const DesktopNotifier&) = delete;
    DesktopNotifier& operator=(const DesktopNotifier&) = delete;

    /// Whether a notification would be sent now: a service owns the name or the bus can start one.
    bool available() const { return owned || activatable; }
    /// Sends one notification titled `summary` with `body`, asking for no answer; false, with nothing sent,
    /// when no service is available.
    bool notify(const std::string& summary, const std::string& body);

private:
    static void onAppeared(GDBusConnection* connection, const char* name, const char* owner, void* self);
    static void onVanished(GDBusConnection* connection, const char* name, void* self);
    static void onActivatableNames(GObject* source, GAsyncResult* result, void* self);

    unsigned watchId = 0;
    GDBusConnection* bus = nullptr;  // from the watch, while a service owns the name
    bool owned = false;
    bool activatable = false;
    // Ends the question about activatable names when this goes first: its answer must not reach a dead object.
    GCancellable* cancellable = nullptr;
};
