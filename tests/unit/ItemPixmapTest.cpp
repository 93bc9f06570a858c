// The item's picture as pixel data: the bytes hosts read, and the property
// reads answered on a real (private) session bus beside an object that knows
// only an icon name, as the indicator library's item does.

#include <cairo.h>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "panel/ItemPixmap.h"

namespace {

std::vector<std::uint8_t> pixmapBytes(GVariant* pixmap, int& width, int& height) {
    EXPECT_EQ(g_variant_n_children(pixmap), 1u);
    GVariant* picture = g_variant_get_child_value(pixmap, 0);
    GVariant* data = nullptr;
    g_variant_get(picture, "(ii@ay)", &width, &height, &data);
    gsize size = 0;
    const auto* bytes = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(data, &size, 1));
    std::vector<std::uint8_t> out(bytes, bytes + size);
    g_variant_unref(data);
    g_variant_unref(picture);
    return out;
}

}  // namespace

TEST(ItemPixmap, PixelsInNetworkOrderAndNotPremultiplied) {
    struct Case {
        std::uint32_t premultiplied;  // as cairo keeps an ARGB32 pixel
        std::vector<std::uint8_t> sent;
    };
    const std::vector<Case> cases = {
        {0x00000000, {0x00, 0x00, 0x00, 0x00}},
        {0xFFFF6EB4, {0xFF, 0xFF, 0x6E, 0xB4}},  // opaque: as it is
        {0x80808080, {0x80, 0xFF, 0xFF, 0xFF}},  // half-covered white
        {0x80402000, {0x80, 0x80, 0x40, 0x00}},
        {0x01010000, {0x01, 0xFF, 0x00, 0x00}},  // the faintest edge keeps its colour
    };
    for (const Case& c : cases) {
        // Two pixels in a row of three: the stride's padding is not sent.
        const std::uint32_t row[3] = {c.premultiplied, 0xFF000000, 0xDEADBEEF};
        GVariant* pixmap = g_variant_ref_sink(sni_pixmap(row, 2, 1, sizeof row));
        int width = 0, height = 0;
        const std::vector<std::uint8_t> bytes = pixmapBytes(pixmap, width, height);
        EXPECT_EQ(width, 2);
        EXPECT_EQ(height, 1);
        ASSERT_EQ(bytes.size(), 8u);
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 4), c.sent) << std::hex << c.premultiplied;
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 4, bytes.end()),
                  (std::vector<std::uint8_t>{0xFF, 0x00, 0x00, 0x00}));
        g_variant_unref(pixmap);
    }
}

namespace {

constexpr const char* itemXml =
    "<node><interface name='org.kde.StatusNotifierItem'>"
    "<property name='IconName' type='s' access='read'/>"
    "<property name='Title' type='s' access='read'/>"
    "</interface></node>";

// An item that knows only a name, as the indicator library's does; another connection reads it as a host.
class ItemOnBus : public ::testing::Test {
protected:
    void SetUp() override {
        bus = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(bus);
        item = connect();
        host = connect();
        ASSERT_TRUE(item && host);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(itemXml, nullptr);
        static const GDBusInterfaceVTable vtable = {
            nullptr,
            [](GDBusConnection*, const char*, const char*, const char*, const char* property, GError**,
               void*) -> GVariant* {
                return g_variant_new_string(g_strcmp0(property, "IconName") == 0 ? "library-name" : "Meridot: CPU 7%");
            },
            nullptr, {}};
        registration = g_dbus_connection_register_object(item, "/Item", node->interfaces[0], &vtable, nullptr,
                                                         nullptr, nullptr);
        g_dbus_node_info_unref(node);
        ASSERT_NE(registration, 0u);
        subscription = g_dbus_connection_signal_subscribe(
            host, g_dbus_connection_get_unique_name(item), "org.kde.StatusNotifierItem", "NewIcon", "/Item",
            nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*, void* count) {
                ++*static_cast<int*>(count);
            },
            &newIcons, nullptr);
        // The match reaches the bus before anything the item sends next.
        signalsAfterRoundTrip();
    }

    void TearDown() override {
        g_dbus_connection_signal_unsubscribe(host, subscription);
        g_dbus_connection_unregister_object(item, registration);
        g_object_unref(host);
        g_object_unref(item);
        g_test_dbus_down(bus);
        g_object_unref(bus);
    }

    GDBusConnection* connect() {
        return g_dbus_connection_new_for_address_sync(
            g_test_dbus_get_bus_address(bus),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
    }

    // A property call from the host, the main loop turning meanwhile; null for an error.
    GVariant* call(const char* method, GVariant* parameters, std::string* error = nullptr) {
        struct Result {
            GVariant* value = nullptr;
            std::string error;
            bool done = false;
        } result;
        g_dbus_connection_call(
            host, g_dbus_connection_get_unique_name(item), "/Item", "org.freedesktop.DBus.Properties", method,
            parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
            [](GObject* source, GAsyncResult* res, void* data) {
                auto* r = static_cast<Result*>(data);
                GError* e = nullptr;
                r->value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &e);
                if (e) r->error = e->message;
                g_clear_error(&e);
                r->done = true;
            },
            &result);
        while (!result.done) g_main_context_iteration(nullptr, TRUE);
        if (error) *error = result.error;
        return result.value;
    }

    GVariant* get(const char* property, std::string* error = nullptr) {
        GVariant* reply = call("Get", g_variant_new("(ss)", "org.kde.StatusNotifierItem", property), error);
        if (!reply) return nullptr;
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        g_variant_unref(reply);
        return value;
    }

    GVariant* getAll() {
        GVariant* reply = call("GetAll", g_variant_new("(s)", "org.kde.StatusNotifierItem"));
        if (!reply) return nullptr;
        GVariant* properties = g_variant_get_child_value(reply, 0);
        g_variant_unref(reply);
        return properties;
    }

    std::string stringOf(GVariant* properties, const char* name) {
        const char* value = nullptr;
        return g_variant_lookup(properties, name, "&s", &value) ? value : "(none)";
    }

    // The NewIcon signals come so far: a Get round trip first, so that none is still on its way.
    int signalsAfterRoundTrip() {
        GVariant* v = get("Title");
        if (v) g_variant_unref(v);
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        return newIcons;
    }

    GTestDBus* bus = nullptr;
    GDBusConnection* item = nullptr;
    GDBusConnection* host = nullptr;
    unsigned registration = 0;
    unsigned subscription = 0;
    int newIcons = 0;
};

cairo_surface_t* square(std::uint32_t colour) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgba(cr, ((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, (colour & 0xFF) / 255.0,
                          1.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return s;
}

}  // namespace

TEST_F(ItemOnBus, PixmapServedInPlaceOfTheNameUntilStopped) {
    ItemPixmap pixmap(item, "/Item");
    // Nothing shown yet: the library's name, and an empty pixmap there from the first read on (GNOME's
    // extension reads again only the properties the first read brought).
    GVariant* all = getAll();
    ASSERT_TRUE(all);
    EXPECT_EQ(stringOf(all, "IconName"), "library-name");
    GVariant* none = g_variant_lookup_value(all, "IconPixmap", G_VARIANT_TYPE("a(iiay)"));
    ASSERT_TRUE(none);
    EXPECT_EQ(g_variant_n_children(none), 0u);
    g_variant_unref(none);
    g_variant_unref(all);

    cairo_surface_t* pink = square(0xFF6EB4);
    EXPECT_TRUE(pixmap.show(pink));
    all = getAll();
    ASSERT_TRUE(all);
    EXPECT_EQ(stringOf(all, "IconName"), "") << "a name would win over the pixmap in GNOME's extension";
    EXPECT_EQ(stringOf(all, "Title"), "Meridot: CPU 7%");
    GVariant* sent = g_variant_lookup_value(all, "IconPixmap", G_VARIANT_TYPE("a(iiay)"));
    ASSERT_TRUE(sent);
    int width = 0, height = 0;
    const std::vector<std::uint8_t> bytes = pixmapBytes(sent, width, height);
    EXPECT_EQ((std::vector<int>{width, height}), (std::vector<int>{4, 4}));
    ASSERT_EQ(bytes.size(), 64u);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 4),
              (std::vector<std::uint8_t>{0xFF, 0xFF, 0x6E, 0xB4}));
    g_variant_unref(sent);
    g_variant_unref(all);

    // One property at a time, as GNOME's extension reads them after NewIcon.
    GVariant* single = get("IconPixmap");
    ASSERT_TRUE(single);
    EXPECT_TRUE(g_variant_is_of_type(single, G_VARIANT_TYPE("a(iiay)")));
    g_variant_unref(single);
    single = get("IconName");
    ASSERT_TRUE(single);
    EXPECT_STREQ(g_variant_get_string(single, nullptr), "");
    g_variant_unref(single);

    pixmap.stop();
    single = get("IconName");
    ASSERT_TRUE(single);
    EXPECT_STREQ(g_variant_get_string(single, nullptr), "library-name");
    g_variant_unref(single);
    single = get("IconPixmap");
    ASSERT_TRUE(single);
    EXPECT_EQ(g_variant_n_children(single), 0u);
    g_variant_unref(single);
    cairo_surface_destroy(pink);
}

TEST_F(ItemOnBus, NewIconOnlyWhenThePixelsChange) {
    ItemPixmap pixmap(item, "/Item");
    cairo_surface_t* pink = square(0xFF6EB4);
    cairo_surface_t* samePink = square(0xFF6EB4);
    cairo_surface_t* green = square(0x40C040);
    EXPECT_TRUE(pixmap.show(pink));
    EXPECT_EQ(signalsAfterRoundTrip(), 1);
    // Drawn again from other figures but to the same pixels: the host is left alone.
    EXPECT_FALSE(pixmap.show(samePink));
    EXPECT_EQ(signalsAfterRoundTrip(), 1);
    EXPECT_TRUE(pixmap.show(green));
    EXPECT_EQ(signalsAfterRoundTrip(), 2);
    // Back to the library's name: the host is told to read it.
    pixmap.stop();
    EXPECT_EQ(signalsAfterRoundTrip(), 3);
    pixmap.stop();
    EXPECT_EQ(signalsAfterRoundTrip(), 3);
    // Shown again after the stop, even with the pixels last shown.
    EXPECT_TRUE(pixmap.show(green));
    EXPECT_EQ(signalsAfterRoundTrip(), 4);
    for (cairo_surface_t* s : {pink, samePink, green}) cairo_surface_destroy(s);
}

// GNOME's extension reads the item through a GDBusProxy that knows the item's interface without the label:
// one PropertiesChanged must bring it the pixels and the label together, in one change of its cache.
TEST_F(ItemOnBus, PixelsAndLabelInOneChangeOfTheHostsCache) {
    ItemPixmap pixmap(item, "/Item");
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.kde.StatusNotifierItem'>"
        "<property name='IconName' type='s' access='read'/>"
        "<property name='IconPixmap' type='a(iiay)' access='read'/>"
        "</interface></node>",
        nullptr);
    ASSERT_TRUE(node);
    // Made while the main loop turns: the item answers the proxy's first read on this thread.
    GDBusProxy* proxy = nullptr;
    g_dbus_proxy_new(host, G_DBUS_PROXY_FLAGS_GET_INVALIDATED_PROPERTIES, node->interfaces[0],
                     g_dbus_connection_get_unique_name(item), "/Item", "org.kde.StatusNotifierItem", nullptr,
                     [](GObject*, GAsyncResult* res, void* made) {
                         *static_cast<GDBusProxy**>(made) = g_dbus_proxy_new_finish(res, nullptr);
                     },
                     &proxy);
    for (int turns = 0; !proxy && turns < 100000; ++turns) g_main_context_iteration(nullptr, TRUE);
    g_dbus_node_info_unref(node);
    ASSERT_TRUE(proxy);
    std::vector<std::vector<std::string>> changes;  // the names in each g-properties-changed
    g_signal_connect(proxy, "g-properties-changed",
                     G_CALLBACK(+[](GDBusProxy*, GVariant* changed, GStrv, void* data) {
                         std::vector<std::string> names;
                         GVariantIter iter;
                         g_variant_iter_init(&iter, changed);
                         const char* name = nullptr;
                         while (g_variant_iter_next(&iter, "{&sv}", &name, nullptr)) names.emplace_back(name);
                         std::sort(names.begin(), names.end());
                         static_cast<std::vector<std::vector<std::string>>*>(data)->push_back(names);
                     }),
                     &changes);
    auto settle = [&] { signalsAfterRoundTrip(); };
    settle();

    cairo_surface_t* pink = square(0xFF6EB4);
    cairo_surface_t* green = square(0x40C040);
    const std::string label = "CPU 7%";
    EXPECT_TRUE(pixmap.showWithLabel(pink, &label));
    settle();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], (std::vector<std::string>{"IconPixmap", "XAyatanaLabel"}));
    GVariant* cached = g_dbus_proxy_get_cached_property(proxy, "XAyatanaLabel");
    ASSERT_TRUE(cached);
    EXPECT_STREQ(g_variant_get_string(cached, nullptr), "CPU 7%");
    g_variant_unref(cached);
    // What the signal carried is what a read gives.
    cached = g_dbus_proxy_get_cached_property(proxy, "IconPixmap");
    GVariant* read = get("IconPixmap");
    ASSERT_TRUE(cached && read);
    EXPECT_TRUE(g_variant_equal(cached, read));
    g_variant_unref(cached);
    g_variant_unref(read);
    EXPECT_EQ(newIcons, 0) << "NewIcon would have the host read the picture again, apart from the label";

    // The same pixels and no new label: nothing; new pixels alone: the pixels alone.
    EXPECT_FALSE(pixmap.showWithLabel(pink, nullptr));
    EXPECT_TRUE(pixmap.showWithLabel(green, nullptr));
    settle();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1], (std::vector<std::string>{"IconPixmap"}));
    // A new label on the same pixels: the label alone.
    const std::string next = "CPU 8%";
    EXPECT_TRUE(pixmap.showWithLabel(green, &next));
    settle();
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[2], (std::vector<std::string>{"XAyatanaLabel"}));
    g_object_unref(proxy);
    for (cairo_surface_t* s : {pink, green}) cairo_surface_destroy(s);
}
