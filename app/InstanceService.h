#pragma once
// The running Meridot's name on the session bus (the application id), with one
// method, Show(s page), that opens its popup on the page of that name. A
// second start finds the lock held and calls it instead of running, so that a
// start from the application menu or a key the user binds to "Meridot" opens
// the popup. The session bus is the user's own; the page name is still taken
// only when it is one of the page table's, and anything else is ignored.

#include <gio/gio.h>

#include <functional>
#include <string>

#include "ui/Page.h"

class InstanceService {
public:
    std::function<void(Page)> onShow;  // a Show call with a page name of the page table

    /// Asks for the name on the session bus and serves Show there for as long as the object lives; without
    /// a session bus, nothing.
    InstanceService();
    ~InstanceService();
    InstanceService(const InstanceService&) = delete;
    InstanceService& operator=(const InstanceService&) = delete;

    /// Asks the instance that owns the name to show `page` and waits for its answer (at most 5 s); true
    /// when it answered. False, with `why`, without a session bus or an owner of the name; never starts a bus.
    static bool showInRunning(Page page, std::string& why);

private:
    static void onBusAcquired(GDBusConnection* connection, const char* name, void* service);
    static void onMethodCall(GDBusConnection* connection, const char* sender, const char* objectPath,
                             const char* interfaceName, const char* methodName, GVariant* parameters,
                             GDBusMethodInvocation* invocation, void* service);

    guint ownerId = 0;
    guint registrationId = 0;
    GDBusConnection* connection = nullptr;
};
