/*
 * Turns a cairo picture into a D-Bus pixmap and slips it into the property traffic of an item that
 * a library exports on the same connection. show() and showWithLabel() pass the surface to take(),
 * which swaps the served pixmap before a signal goes out, so a host that then reads finds the new
 * one. The message filter answers a single Get itself, but lets a GetAll through and amends the
 * reply on its way back. The pixmap and the noted calls are shared with the filter under one lock,
 * while shownPixels stays with the caller.
 */
#include "panel/ItemPixmap.h"

#include <cstring>
#include <mutex>
#include <utility>

namespace {

constexpr const char* itemInterface = "org.kde.StatusNotifierItem";
constexpr const char* propertiesInterface = "org.freedesktop.DBus.Properties";
// GetAll calls remembered until their replies pass; one whose reply never comes is forgotten in time.
constexpr std::size_t maxPending = 16;

// Adding half of alpha rounds to nearest: channel 64 at alpha 128 gives (16320 + 64) / 128 = 128.
// A clear pixel gives 0 instead of dividing by zero, and a channel no larger than its alpha cannot
// exceed 255.
std::uint8_t unpremultiplied(std::uint32_t channel, std::uint32_t alpha) {
    return static_cast<std::uint8_t>(alpha == 0 ? 0 : (channel * 255 + alpha / 2) / alpha);
}

}  // namespace

GVariant* sni_pixmap(const std::uint32_t* pixels, int width, int height, int stride) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        // The stride counts bytes and may include padding after the row, so it is divided by 4 to
        // step in pixels.
        const std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y) * (stride / 4);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = row[x];
            const std::uint32_t a = p >> 24;
            // Split by shifts, so the order is A, R, G, B whatever the machine's byte order.
            bytes.push_back(static_cast<std::uint8_t>(a));
            bytes.push_back(unpremultiplied((p >> 16) & 0xFF, a));
            bytes.push_back(unpremultiplied((p >> 8) & 0xFF, a));
            bytes.push_back(unpremultiplied(p & 0xFF, a));
        }
    }
    // GLib copies the bytes here, so the vector may go when the function returns.
    GVariant* data = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), bytes.size(), 1);
    GVariant* picture = g_variant_new("(ii@ay)", width, height, data);
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), &picture, 1);
}

GVariant* with_pixmap(GVariant* reply, GVariant* pixmap) {
    GVariant* properties = g_variant_get_child_value(reply, 0);
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    GVariantIter iter;
    g_variant_iter_init(&iter, properties);
    const char* name = nullptr;
    GVariant* value = nullptr;
    const bool picture = g_variant_n_children(pixmap) > 0;
    while (g_variant_iter_next(&iter, "{&sv}", &name, &value)) {
        // Both keys are left out here where they are appended below, so neither occurs twice; with
        // an empty pixmap the library's IconName stays.
        if (std::strcmp(name, "IconPixmap") != 0 && !(picture && std::strcmp(name, "IconName") == 0))
            g_variant_builder_add(&builder, "{sv}", name, value);
        g_variant_unref(value);
    }
    g_variant_unref(properties);
    if (picture) g_variant_builder_add(&builder, "{sv}", "IconName", g_variant_new_string(""));
    g_variant_builder_add(&builder, "{sv}", "IconPixmap", pixmap);
    return g_variant_new("(a{sv})", &builder);
}

// The lock guards pixmap and pending; path is set before the filter is added and only read
// afterwards, so it needs none.
struct ItemPixmap::Served {
    std::string path;
    std::mutex lock;
    GVariant* pixmap = nullptr;  // a(iiay); null while the library's name is shown
    // Serials are unique only within one sender, so a call is known by both together.
    struct Asked {
        std::string sender;
        std::uint32_t serial;
    };
    std::vector<Asked> pending;  // GetAll calls for the item whose replies are still to come

    ~Served() {
        if (pixmap) g_variant_unref(pixmap);
    }

    // The host asks for the item's properties. IconPixmap is answered here (the library knows no such
    // property), and IconName while a picture is shown; a GetAll is noted, to be completed on its way out.
    // IconPixmap is there from the first GetAll on, empty while the library's name is shown: GNOME's
    // extension reads again only the properties it found in the first.
    GDBusMessage* incoming(GDBusConnection* connection, GDBusMessage* message) {
        if (g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL ||
            g_strcmp0(g_dbus_message_get_path(message), path.c_str()) != 0 ||
            g_strcmp0(g_dbus_message_get_interface(message), propertiesInterface) != 0)
            return message;
        const char* member = g_dbus_message_get_member(message);
        GVariant* body = g_dbus_message_get_body(message);
        const char* interface = nullptr;
        const char* property = nullptr;
        std::unique_lock<std::mutex> held(lock);
        if (!body) return message;
        if (g_strcmp0(member, "GetAll") == 0 && g_variant_is_of_type(body, G_VARIANT_TYPE("(s)"))) {
            g_variant_get(body, "(&s)", &interface);
            if (std::strcmp(interface, itemInterface) != 0) return message;
            if (pending.size() >= maxPending) pending.erase(pending.begin());
            const char* sender = g_dbus_message_get_sender(message);
            pending.push_back({sender ? sender : "", g_dbus_message_get_serial(message)});
            return message;
        }
        if (g_strcmp0(member, "Get") != 0 || !g_variant_is_of_type(body, G_VARIANT_TYPE("(ss)"))) return message;
        g_variant_get(body, "(&s&s)", &interface, &property);
        const bool icon = std::strcmp(property, "IconPixmap") == 0;
        const bool name = std::strcmp(property, "IconName") == 0 && pixmap;
        if (std::strcmp(interface, itemInterface) != 0 || (!icon && !name)) return message;
        // Each branch yields one full reference, which keeps the value alive after the unlock even
        // if take() or stop() replaces the pixmap meanwhile.
        GVariant* value = !icon ? g_variant_ref_sink(g_variant_new_string(""))
                          : pixmap ? g_variant_ref(pixmap)
                                   : g_variant_ref_sink(g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0));
        // The reply passes outgoing() as well, which may take this lock, so it is released before
        // sending.
        held.unlock();
        GDBusMessage* reply = g_dbus_message_new_method_reply(message);
        g_dbus_message_set_body(reply, g_variant_new("(v)", value));
        g_variant_unref(value);
        g_dbus_connection_send_message(connection, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
        g_object_unref(reply);
        // A filter that returns null has taken over the message and must release it.
        g_object_unref(message);
        return nullptr;  // answered: the library never sees it
    }

    // The library's reply to a GetAll noted on the way in: the same properties with the pixmap in place.
    GDBusMessage* outgoing(GDBusMessage* message) {
        const GDBusMessageType type = g_dbus_message_get_message_type(message);
        if (type != G_DBUS_MESSAGE_TYPE_METHOD_RETURN && type != G_DBUS_MESSAGE_TYPE_ERROR) return message;
        const char* destination = g_dbus_message_get_destination(message);
        const std::uint32_t serial = g_dbus_message_get_reply_serial(message);
        GVariant* shown = nullptr;
        {
            std::lock_guard<std::mutex> held(lock);
            const std::string asker = destination ? destination : "";
            // A call with serial 7 is matched by a message with reply serial 7 whose destination
            // is the call's sender; other replies pass unchanged.
            auto asked = pending.begin();
            while (asked != pending.end() && !(asked->serial == serial && asked->sender == asker)) ++asked;
            if (asked == pending.end()) return message;
            // Forgotten before the type is looked at, so an error reply clears its entry too.
            pending.erase(asked);
            if (type == G_DBUS_MESSAGE_TYPE_ERROR) return message;
            shown = pixmap ? g_variant_ref(pixmap)
                           : g_variant_ref_sink(g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0));
        }
        GVariant* body = g_dbus_message_get_body(message);
        GDBusMessage* completed = nullptr;
        // The original may already be locked against changes, so a copy is altered; if copying
        // fails, the library's reply goes out as it was.
        if (body && g_variant_is_of_type(body, G_VARIANT_TYPE("(a{sv})")))
            completed = g_dbus_message_copy(message, nullptr);
        if (completed) {
            // A changed message is encoded again before it is written.
            g_dbus_message_set_body(completed, with_pixmap(body, shown));
            g_object_unref(message);
            message = completed;
        }
        g_variant_unref(shown);
        return message;
    }
};

// The connection is kept by a reference of its own, and Served gets its path before the filter can
// first run. GLib calls the second lambda to delete Served after the filter is removed, so the
// destructor must not.
ItemPixmap::ItemPixmap(GDBusConnection* connection, std::string itemPath)
    : bus(G_DBUS_CONNECTION(g_object_ref(connection))), path(std::move(itemPath)), served(new Served) {
    served->path = path;
    filterId = g_dbus_connection_add_filter(
        bus,
        [](GDBusConnection* c, GDBusMessage* message, gboolean incoming, void* data) {
            auto* s = static_cast<Served*>(data);
            return incoming ? s->incoming(c, message) : s->outgoing(message);
        },
        served, [](void* data) { delete static_cast<Served*>(data); });
}

ItemPixmap::~ItemPixmap() {
    g_dbus_connection_remove_filter(bus, filterId);
    g_object_unref(bus);
}

bool ItemPixmap::show(cairo_surface_t* surface) {
    if (!take(surface)) return false;
    sendNewIcon();
    return true;
}

// An unchanged picture with a label sends the label alone, and a new picture without a label sends
// the pixels alone.
bool ItemPixmap::showWithLabel(cairo_surface_t* surface, const std::string* label) {
    GVariant* pixmap = nullptr;
    if (take(surface)) {
        std::lock_guard<std::mutex> held(served->lock);
        pixmap = g_variant_ref(served->pixmap);
    }
    if (!pixmap && !label) return false;
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE_VARDICT);
    if (pixmap) g_variant_builder_add(&changed, "{sv}", "IconPixmap", pixmap);
    if (label) g_variant_builder_add(&changed, "{sv}", "XAyatanaLabel", g_variant_new_string(label->c_str()));
    g_dbus_connection_emit_signal(bus, nullptr, path.c_str(), propertiesInterface, "PropertiesChanged",
                                  g_variant_new("(sa{sv}as)", itemInterface, &changed, nullptr), nullptr);
    if (pixmap) g_variant_unref(pixmap);
    return true;
}

// Also false for a surface without readable pixels, in which case the picture shown before stays.
bool ItemPixmap::take(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const auto* data = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface));
    if (!data || width <= 0 || height <= 0) return false;
    std::vector<std::uint32_t> pixels;
    pixels.reserve(static_cast<std::size_t>(width) * height + 1);
    // The width goes in front so that the shape counts too: a 2 by 3 and a 3 by 2 picture of six
    // equal pixels differ in this first element.
    pixels.push_back(static_cast<std::uint32_t>(width));
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = data + static_cast<std::ptrdiff_t>(y) * (stride / 4);
        pixels.insert(pixels.end(), row, row + width);
    }
    // The same pixels: the host would read, decode and draw the picture again for nothing.
    if (showing() && pixels == shownPixels) return false;
    shownPixels = std::move(pixels);
    GVariant* made = g_variant_ref_sink(sni_pixmap(data, width, height, stride));
    {
        std::lock_guard<std::mutex> held(served->lock);
        if (served->pixmap) g_variant_unref(served->pixmap);
        served->pixmap = made;
    }
    return true;
}

// With the pixmap gone, incoming() leaves IconName to the library and answers IconPixmap with an
// empty list; NewIcon must follow that change, or the host could read the old picture again.
void ItemPixmap::stop() {
    {
        std::lock_guard<std::mutex> held(served->lock);
        if (!served->pixmap) return;
        g_variant_unref(served->pixmap);
        served->pixmap = nullptr;
        served->pending.clear();
    }
    shownPixels.clear();
    sendNewIcon();
}

// Takes the lock itself, so it must not be called with the lock held: std::mutex is not recursive.
// take() calls it before locking.
bool ItemPixmap::showing() const {
    std::lock_guard<std::mutex> held(served->lock);
    return served->pixmap != nullptr;
}

void ItemPixmap::sendNewIcon() {
    g_dbus_connection_emit_signal(bus, nullptr, path.c_str(), itemInterface, "NewIcon", nullptr, nullptr);
}
