/*
 * Lets a second start hand its request to the instance already running, over the session bus. On
 * the serving side the constructor asks for the bus name, onBusAcquired() exports the object, and
 * onMethodCall() turns a Show call into onShow. On the calling side the static showInRunning()
 * opens a connection of its own, makes that call and waits. Both sides derive name, interface and
 * object path from MERIDOT_APP_ID, and both give up early when session_bus_address() finds no bus.
 */
#include "app/InstanceService.h"

#include <cstdlib>
#include <string_view>

namespace {

constexpr int kCallTimeoutMilliseconds = 5000;

constexpr const char* kInterfaceXml =
    "<node>"
    "  <interface name='" MERIDOT_APP_ID "'>"
    "    <method name='Show'>"
    "      <arg type='s' name='page' direction='in'/>"
    "    </method>"
    "  </interface>"
    "</node>";

// The session bus's address as the environment gives it: the variable, else the
// user's bus socket in the runtime directory; "" for none. GIO would otherwise
// fall back to starting a bus of its own (dbus-launch), which no instance listens on.
// The object's path: the application id with its dots as slashes ("/example/meridot/Meridot").
std::string object_path() {
    std::string path = "/" MERIDOT_APP_ID;
    for (char& c : path)
        if (c == '.') c = '/';
    return path;
}

std::string session_bus_address() {
    const char* given = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // A variable that is set but empty counts as missing. With XDG_RUNTIME_DIR at /run/user/1000
    // the fallback is "unix:path=/run/user/1000/bus", given only if that file exists.
    if (given && *given) return given;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) {
        const std::string socket = std::string(runtime) + "/bus";
        if (g_file_test(socket.c_str(), G_FILE_TEST_EXISTS)) return "unix:path=" + socket;
    }
    return {};
}

}  // namespace

InstanceService::InstanceService() {
    // ownerId stays 0 here, which tells the destructor that there is no name to give up.
    if (session_bus_address().empty()) return;
    // GIO calls back from the main loop, not from within this call, so onShow can still be set
    // after construction.
    ownerId = g_bus_own_name(G_BUS_TYPE_SESSION, MERIDOT_APP_ID, G_BUS_NAME_OWNER_FLAGS_NONE, onBusAcquired,
                             nullptr, nullptr, this, nullptr);
}

InstanceService::~InstanceService() {
    // The registration carries a pointer to this object, so it has to end before the object does;
    // the connection is released last because this step needs it.
    if (connection && registrationId != 0) g_dbus_connection_unregister_object(connection, registrationId);
    if (ownerId != 0) g_bus_unown_name(ownerId);
    if (connection) g_object_unref(connection);
}

void InstanceService::onBusAcquired(GDBusConnection* connection, const char*, void* data) {
    auto* self = static_cast<InstanceService*>(data);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterfaceXml, nullptr);
    if (!node) return;
    static const GDBusInterfaceVTable vtable = {onMethodCall, nullptr, nullptr, {}};
    self->registrationId =
        g_dbus_connection_register_object(connection, object_path().c_str(), node->interfaces[0], &vtable, self, nullptr, nullptr);
    // The registration holds its own reference to the interface description, so the parsed node
    // can go.
    g_dbus_node_info_unref(node);
    // The connection is kept only when the export worked, so a non-null connection implies a valid
    // registrationId.
    if (self->registrationId != 0) self->connection = G_DBUS_CONNECTION(g_object_ref(connection));
}

void InstanceService::onMethodCall(GDBusConnection*, const char*, const char*, const char*, const char* methodName,
                                   GVariant* parameters, GDBusMethodInvocation* invocation, void* data) {
    auto* self = static_cast<InstanceService*>(data);
    // The bus checked the signature against the interface: Show carries one string.
    if (std::string_view(methodName) == "Show") {
        const char* name = nullptr;
        g_variant_get(parameters, "(&s)", &name);
        // The name points into the call's parameters, so it is turned into a page before the reply
        // gives up the invocation that owns them.
        const std::optional<Page> page = page_named(name ? name : "");
        // The answer goes out before onShow runs, so the waiting second start is not held up by
        // the popup. An unknown page gets the same empty answer.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        if (page && self->onShow) self->onShow(*page);
        return;
    }
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no method %s",
                                          methodName);
}

bool InstanceService::showInRunning(Page page, std::string& why) {
    const std::string address = session_bus_address();
    if (address.empty()) {
        why = "no session bus";
        return false;
    }
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!bus) {
        why = error ? error->message : "no session bus";
        g_clear_error(&error);
        return false;
    }
    const std::string name(page_name(page));
    // Without auto-start, a name that nobody owns makes the call fail instead of having the bus
    // launch a program for it.
    GVariant* reply = g_dbus_connection_call_sync(bus, MERIDOT_APP_ID, object_path().c_str(), MERIDOT_APP_ID, "Show",
                                                  g_variant_new("(s)", name.c_str()), nullptr,
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMilliseconds,
                                                  nullptr, &error);
    // Show returns no values, so the mere presence of a reply is the success; on failure the
    // message is copied into why before the error is freed.
    const bool answered = reply != nullptr;
    if (reply) g_variant_unref(reply);
    if (error) why = error->message;
    g_clear_error(&error);
    g_object_unref(bus);
    return answered;
}
