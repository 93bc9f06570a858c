/*
 * Decides between the light and the dark look and applies it to the stylesheet, the toolkit, the
 * icons and the popup. applyTheme() is the centre: it calls resolveDark(), which takes the user's
 * setting or, when that is automatic, systemPrefersDark(), which asks the desktop portal first and
 * the toolkit settings second. watchSystemTheme() listens to two sources of change, the toolkit's
 * theme name and the portal's signal, and both lead back to applyTheme() only while the setting is
 * automatic. The results are kept in darkTheme and panelDark, which differ when the user's setting
 * goes against the desktop.
 */
#include "app/App.h"
#include "app/AppTheme.h"

#include "settings/Settings.h"
#include "ui/Icons.h"
#include "ui/Palette.h"
#include "ui/PopupWindow.h"

#include <string>

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kPortalSettings = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";
// The portal call blocks its caller, so this is the longest a silent portal can hold up a theme
// change.
constexpr int kPortalTimeoutMs = 500;
// Only these two values settle the question; any other, 0 included, leaves it to the toolkit
// settings.
constexpr std::uint32_t kPreferDark = 1;
constexpr std::uint32_t kPreferLight = 2;

}  // namespace

std::uint32_t portal_color_scheme(GVariant* reply) {
    if (!reply || !g_variant_is_of_type(reply, G_VARIANT_TYPE("(v)"))) return 0;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    // For a reply of (<<uint32 1>>), g_variant_get() has already opened the outer variant, so this
    // loop runs once and ends at uint32 1. Each step takes a reference to the inner value before
    // it drops the outer one, which may be all that keeps the inner alive.
    while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
        GVariant* inner = g_variant_get_variant(value);
        g_variant_unref(value);
        value = inner;
    }
    std::uint32_t scheme = 0;
    if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) scheme = g_variant_get_uint32(value);
    if (value) g_variant_unref(value);
    return scheme;
}

bool theme_name_is_dark(const char* name) {
    // The callers pass on what g_object_get() left in their pointer, which is null when no name is
    // set.
    if (!name) return false;
    gchar* lower = g_ascii_strdown(name, -1);
    const bool dark = std::string(lower).find("dark") != std::string::npos;
    g_free(lower);
    return dark;
}

bool App::systemPrefersDark() const {
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        GVariant* reply = g_dbus_connection_call_sync(
            bus, kPortalName, kPortalPath, kPortalSettings, "Read",
            g_variant_new("(ss)", kAppearance, kColorScheme), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
            kPortalTimeoutMs, nullptr, nullptr);
        // The call is synchronous and the reply has a reference of its own, so the bus can be
        // released before the reply is read.
        g_object_unref(bus);
        if (reply) {
            const std::uint32_t scheme = portal_color_scheme(reply);
            g_variant_unref(reply);
            if (scheme == kPreferDark) return true;
            if (scheme == kPreferLight) return false;
        }
    }
    // Reached without a bus, without a reply in time, or with a reply that states no preference.
    GtkSettings* toolkit = gtk_settings_get_default();
    if (!toolkit) return false;
    gboolean preferDark = FALSE;
    gchar* themeName = nullptr;
    g_object_get(toolkit, "gtk-application-prefer-dark-theme", &preferDark, "gtk-theme-name", &themeName,
                 nullptr);
    // Either sign is enough: with the preference off, a theme named "Adwaita-dark" still counts as
    // dark.
    const bool dark = preferDark || theme_name_is_dark(themeName);
    g_free(themeName);
    return dark;
}

bool App::resolveDark() const {
    switch (settings->theme) {
    case Theme::dark: return true;
    case Theme::light: return false;
    // Only the automatic setting gets past the switch, so a fixed choice never waits for the bus.
    case Theme::automatic: break;
    }
    return systemPrefersDark();
}

void App::applyTheme() {
    GtkSettings* toolkit = gtk_settings_get_default();
    // Our own earlier choice must not pass for the desktop's: the toolkit's
    // prefer-dark value is read as the session gives it, then set again below.
    if (toolkit) gtk_settings_reset_property(toolkit, "gtk-application-prefer-dark-theme");

    darkTheme = resolveDark();
    // The panel follows the desktop, not our own setting; with a setting of its own the portal is not
    // asked, and the desktop's theme name tells.
    if (settings->theme == Theme::automatic) {
        // resolveDark() has just asked the desktop, so its answer serves the panel too and the
        // portal is asked once.
        panelDark = darkTheme;
    } else if (toolkit) {
        gchar* themeName = nullptr;
        g_object_get(toolkit, "gtk-theme-name", &themeName, nullptr);
        panelDark = theme_name_is_dark(themeName);
        g_free(themeName);
    }
    set_active_dark(darkTheme);
    const std::string css = build_css(darkTheme ? Palette::dark_() : Palette::light());

    // The provider is made and attached to the screen on the first call; later calls load new CSS
    // into the same one, so providers do not pile up.
    if (!cssProvider) {
        cssProvider = gtk_css_provider_new();
        if (GdkScreen* screen = gdk_screen_get_default()) {
            gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(cssProvider),
                                                      GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        }
    }
    gtk_css_provider_load_from_data(cssProvider, css.c_str(), -1, nullptr);

    // This changes the preference and not the theme name, so the handler in watchSystemTheme() is
    // not set off by it.
    if (toolkit) g_object_set(toolkit, "gtk-application-prefer-dark-theme", darkTheme ? TRUE : FALSE, nullptr);
    refresh_recolorable_icons();
    if (popup) popup->updateViews();
    if (sampled) renderLabelIcon();  // the label's colours follow the panel's theme
}

void App::queueApplyTheme() {
    // The change waits for the main loop, so that a signal handler of the toolkit settings can
    // return before applyTheme() resets and sets a property on that same object. Removing the
    // source after one run keeps it from repeating.
    g_idle_add(
        [](void* app) -> gboolean {
            static_cast<App*>(app)->applyTheme();
            return G_SOURCE_REMOVE;
        },
        this);
}

void App::watchSystemTheme() {
    // Where the portal has no colour scheme (Xfce, MATE, LXQt), the desktop's choice is its theme name,
    // which the toolkit settings follow live (XSETTINGS): follow it too.
    if (GtkSettings* toolkit = gtk_settings_get_default()) {
        g_signal_connect(toolkit, "notify::gtk-theme-name", G_CALLBACK(+[](GObject*, GParamSpec*, void* app) {
                             auto* self = static_cast<App*>(app);
                             if (self->settings->theme == Theme::automatic) self->queueApplyTheme();
                         }),
                         this);
    }
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // Without a session bus, the theme name connected above remains the one source of changes.
    if (!bus) return;
    // The connection stays referenced for the program's life, with the subscription.
    portalSubscription = g_dbus_connection_signal_subscribe(bus, kPortalName, kPortalSettings, "SettingChanged",
                                                            kPortalPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                            onPortalSettingChanged, this, nullptr);
}

void App::onPortalSettingChanged(GDBusConnection*, const char*, const char*, const char*, const char*,
                                 GVariant* parameters, void* data) {
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
    const char* ns = nullptr;
    const char* key = nullptr;
    GVariant* value = nullptr;
    // The two strings are borrowed from the parameters and must not be freed, while the value
    // comes with a reference that has to be dropped even though it is not read.
    g_variant_get(parameters, "(&s&sv)", &ns, &key, &value);
    g_variant_unref(value);
    auto* app = static_cast<App*>(data);
    // The signal's value is not trusted: applyTheme() asks the portal again.
    if (std::string(ns) == kAppearance && std::string(key) == kColorScheme && app->settings->theme == Theme::automatic)
        app->applyTheme();
}
