#include "app/App.h"

#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <linux/magic.h>
#include <sys/vfs.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/Directories.h"
#include "platform/ProgramPath.h"
#include "i18n/L10n.h"
#include "label/PanelLabel.h"
#include "metrics/SystemInfo.h"
#include "panel/PanelDisplay.h"
#include "panel/TrayIcon.h"
#include "panel/TrayManagerWatch.h"
#include "ui/Palette.h"
#include "settings/Settings.h"
#include "settings/SettingsFile.h"
#include "ui/Icons.h"
#include "app/InstanceService.h"
#include "ui/Page.h"
#include "ui/PopupPlacement.h"
#include "ui/PopupWindow.h"
#include "warnings/WarningNotifications.h"

namespace {

// What a page entry of the menu carries: the application and the page.
struct TabData {
    App* app;
    Page page;
};

// How long a menu opening may wait for its entry to be chosen; a host that never says that its menu
// closed (the Xfce status tray) must not leave it to the next entry, chosen some other way.
constexpr std::int64_t kMenuOpeningMicroseconds = 15 * G_USEC_PER_SEC;

// Between the old instance leaving its main loop (and removing the lock file) and the new one starting.
constexpr useconds_t kRestartDelayMicroseconds = 300000;

// The pointer's position on the screen; false without a display, seat or pointer.
bool pointerPosition(int& x, int& y) {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return false;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    return true;
}

// Whether the directory lives in memory ($XDG_RUNTIME_DIR is a tmpfs on systemd systems).
bool on_tmpfs(const std::string& dir) {
    struct statfs info {};
    return ::statfs(dir.c_str(), &info) == 0 && info.f_type == TMPFS_MAGIC;
}

// GNOME Shell's overview (what a login shows first when no window is open) leaves out every window that
// is not an application's, the popup too, and takes the keys: a popup opened from the top bar while it is
// shown stayed open unseen, and Escape closed the overview instead. The shell leaves its overview when
// asked over D-Bus, as it does for a window chosen in it.
constexpr int kShellCallMilliseconds = 500;

void leave_gnome_overview() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.gnome.Shell", "OverviewActive"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        kShellCallMilliseconds, nullptr, nullptr);
    bool active = false;
    if (reply) {
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        active = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
        g_variant_unref(value);
        g_variant_unref(reply);
    }
    if (active) {
        GVariant* done = g_dbus_connection_call_sync(
            bus, "org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Set",
            g_variant_new("(ssv)", "org.gnome.Shell", "OverviewActive", g_variant_new_boolean(FALSE)), nullptr,
            G_DBUS_CALL_FLAGS_NONE, kShellCallMilliseconds, nullptr, nullptr);
        if (done) g_variant_unref(done);
    }
    g_object_unref(bus);
}

}  // namespace

std::string App::genericIcon() {
    // By its path, our own picture is loaded as it is by every panel host.
    GtkIconTheme* theme = gtk_icon_theme_get_default();
    for (const char* name : {MERIDOT_APP_ID, "utilities-system-monitor"})
        if (theme && gtk_icon_theme_has_icon(theme, name)) return name;
    return icon_directory() + "/utilities-system-monitor-symbolic.png";
}

std::string App::labelDirectory(const std::string& runtimeDirectory, const std::string& why) {
    if (std::getenv("FLATPAK_ID")) {
        std::string base;
        if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache) base = cache;
        else base = files::home_directory() + "/.cache";
        std::string dir = base + "/Meridot";
        files::make_directories(dir);  // a failure shows later as pictures that cannot be written
        return dir;
    }
    // Fixed names in a shared /tmp would let another user's pictures into our panel.
    if (!why.empty())
        std::fprintf(stderr, "Meridot: %s; the label pictures go to %s\n", why.c_str(),
                     runtimeDirectory.empty() ? "nowhere" : runtimeDirectory.c_str());
    return runtimeDirectory;
}

App::App(const std::string& runtimeDirectory, const std::string& why) {
    settings = std::make_unique<Settings>();
    if (!settings->language.empty()) L10n::setLanguage(settings->language);

    darkTheme = resolveDark();
    set_active_dark(darkTheme);

    systemInfo = std::make_unique<SystemInfo>();
    if (!settings->selectedNetwork.empty())
        systemInfo->networkService.setInterface(settings->selectedNetwork);

    popup = std::make_unique<PopupWindow>(*systemInfo, *settings);

    panelLabel = std::make_unique<PanelLabel>();
    iconPath = labelDirectory(runtimeDirectory, why) + "/Meridot_icon.png";
    if (on_tmpfs(iconPath.substr(0, iconPath.rfind('/')))) panelLabel->storeUnpacked();
    setupIndicator();

    // Which panel shows the item decides how the label is drawn, and whether it is the item at all or a
    // tray icon of our own; decided again when the panel changes.
    hostWatch = std::make_unique<PanelHostWatch>();
    hostWatch->onChanged = [this] { queueFollowPresentation(); };
    trayIcon = std::make_unique<TrayIcon>();
    trayIcon->onClicked = [this](unsigned button, unsigned time) {
        popup->hide();
        trayIcon->popupMenu(menu, button, time);
    };
    trayIcon->onSizeChanged = [this] {
        if (sampled && shownPresentation == Presentation::trayIcon) renderLabelIcon();
    };
    trayWatch = std::make_unique<TrayManagerWatch>();
    trayWatch->onChanged = [this] { queueFollowPresentation(); };
    // MATE's notification area draws an item's picture only while GTK's button images are on.
    if (GtkSettings* toolkit = gtk_settings_get_default())
        buttonImagesHandler = g_signal_connect_swapped(toolkit, "notify::gtk-button-images",
                                                       G_CALLBACK(+[](App* app) { app->queueFollowPresentation(); }),
                                                       this);

    warningNotifications = std::make_unique<WarningNotifications>();
    systemInfo->onFastUpdate = [this] {
        sampled = true;
        renderLabelIcon();
        warningNotifications->update(settings->warningLevels, settings->notifications, *systemInfo,
                                     std::chrono::steady_clock::now());
        popup->updateViews();
    };
    systemInfo->onSlowUpdate = [this] { popup->updateViews(); };
    popup->onProcessPageShown = [this](bool shown) {
        systemInfo->setProcessTablesWanted(shown);
        // Scanned at once when a process page appears, so that its rows are never stale.
        if (shown) systemInfo->updateSlow();
    };
    popup->onRestart = [this] { restart(); };
    instanceService = std::make_unique<InstanceService>();
    instanceService->onShow = [this](Page page) { showAtItem(page); };
    settings->onChanged = [this] { renderLabelIcon(); };
    settings->onThemeChanged = [this] { queueApplyTheme(); };

    applyTheme();
    watchSystemTheme();
}

App::~App() {
    instanceService.reset();
    if (followTimerId) g_source_remove(followTimerId);
    if (nowhereTimerId) g_source_remove(nowhereTimerId);
    if (buttonImagesHandler) g_signal_handler_disconnect(gtk_settings_get_default(), buttonImagesHandler);
    trayWatch.reset();
    trayIcon.reset();
    systemInfo->stop();
    systemInfo->onFastUpdate = nullptr;
    systemInfo->onSlowUpdate = nullptr;
    settings->onChanged = nullptr;
    popup->onProcessPageShown = nullptr;
    popup->onRestart = nullptr;

    hostWatch.reset();
    warningNotifications.reset();
    removeLabelFiles();

    popup.reset();
    settings.reset();
    systemInfo.reset();
}

void App::run() {
    running = true;
    if (shownPresentation != Presentation::nowhere) systemInfo->start();
    if (pageOnStart)
        g_idle_add(+[](void* app) -> gboolean {
            auto* self = static_cast<App*>(app);
            self->showAtItem(*self->pageOnStart);
            return G_SOURCE_REMOVE;
        }, this);
    gtk_main();
}

void App::showOnStart(Page page) { pageOnStart = page; }

void App::showAtItem(Page page) {
    GdkRectangle icon{};
    if (shownPresentation == Presentation::trayIcon && trayIcon->geometry(icon)) {
        popup->showTabBeside(page, icon);
        return;
    }
    int x = 0, y = 0;
    if (!itemAnchor(x, y)) return;
    popup->showTab(page, x, y);
}

void App::setupIndicator() {
    indicator = app_indicator_new("meridot", genericIcon().c_str(),
                                  APP_INDICATOR_CATEGORY_SYSTEM_SERVICES);
    // While no StatusNotifier host is on the bus (a panel restarting), the library would put a toolkit
    // tray icon into any old-style tray instead, and it never takes that icon away once the host is back:
    // a restarted Xfce panel showed it beside the item, as a missing image (it cannot find our pictures by
    // name). The item itself comes back with the host, so there is nothing to stand in for.
    APP_INDICATOR_GET_CLASS(indicator)->fallback = nullptr;
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
    app_indicator_set_label(indicator, "", nullptr);
    app_indicator_set_icon_theme_path(indicator, iconPath.substr(0, iconPath.rfind('/')).c_str());
    buildMenu();
}

void App::buildMenu() {
    menu = GTK_MENU(gtk_menu_new());

    for (const PageInfo& page : pageTable) {
        if (page.value == Page::settings) continue;  // its entry follows the separator
        GtkWidget* item = gtk_menu_item_new_with_label(page_title(page.value).c_str());
        g_object_set_data_full(G_OBJECT(item), "td", new TabData{this, page.value},
                               [](gpointer data) { delete static_cast<TabData*>(data); });
        g_signal_connect(item, "activate", G_CALLBACK(onShowTab), nullptr);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }

    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
    GtkWidget* settingsItem = gtk_menu_item_new_with_label(page_title(Page::settings).c_str());
    g_signal_connect(settingsItem, "activate", G_CALLBACK(onShowSettings), this);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), settingsItem);

    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
    GtkWidget* quitItem = gtk_menu_item_new_with_label(L10n::tr("quit").c_str());
    g_signal_connect(quitItem, "activate", G_CALLBACK(onQuit), this);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), quitItem);

    g_signal_connect(menu, "show", G_CALLBACK(onMenuShow), this);
    gtk_widget_show_all(GTK_WIDGET(menu));
    app_indicator_set_menu(indicator, menu);

    // A panel shows its own copy of the exported menu, so the toolkit menu above
    // never maps; what reaches us is the "about to show" of the menu's root.
    DbusmenuServer* server = nullptr;
    g_object_get(indicator, "dbus-menu-server", &server, nullptr);
    if (server) {
        DbusmenuMenuitem* root = nullptr;
        g_object_get(server, "root-node", &root, nullptr);
        if (root) {
            g_signal_connect(root, "about-to-show", G_CALLBACK(+[](DbusmenuMenuitem*, void* app) -> gboolean {
                                 static_cast<App*>(app)->noteMenuOpening();
                                 static_cast<App*>(app)->popup->hide();
                                 static_cast<App*>(app)->holdItemTexts(true);
                                 return FALSE;
                             }),
                             this);
            // Panels show the title as a tooltip over the item, and show it again when it changes: while the
            // menu is open, a new title every two seconds would cover the menu's first entries. Hosts say
            // "about to show" (the Xfce status tray only that), most also "opened" and "closed".
            g_signal_connect(root, "event",
                             G_CALLBACK(+[](DbusmenuMenuitem*, const char* name, GVariant*, guint, void* app) {
                                 const std::string_view event = name ? name : "";
                                 if (event == "opened") static_cast<App*>(app)->holdItemTexts(true);
                                 if (event == "closed") {
                                     static_cast<App*>(app)->holdItemTexts(false);
                                     // Its entry, if one was chosen, has come before.
                                     static_cast<App*>(app)->menuOpenedAt = 0;
                                 }
                             }),
                             this);
            g_object_unref(root);
        }
        g_object_unref(server);
    }
}

void App::noteMenuOpening() {
    int x = 0, y = 0;
    menuOpenedAt = 0;
    GdkRectangle geometry, workArea;
    if (!pointerPosition(x, y) || !PopupPlacement::monitorAt(x, y, geometry, workArea)) return;
    menuOpenedAt = g_get_monotonic_time();
    // A click on the item leaves the pointer on the panel; keys leave it anywhere. Where no panel
    // reserves a strip of the monitor (no window manager, a panel without a strut) no point tells.
    GdkPoint end{0, 0};
    menuOpenedOnPanel = PopupPlacement::onReservedStrip(x, y, geometry, workArea);
    menuOpenedByKeys = !menuOpenedOnPanel && PopupPlacement::panelEnd(geometry, workArea, false, end);
    if (menuOpenedOnPanel) {
        itemSeen = true;
        itemX = x;
        itemY = y;
    }
}

bool App::popupAnchor(int& x, int& y) {
    const bool opening = menuOpenedAt != 0 && g_get_monotonic_time() - menuOpenedAt < kMenuOpeningMicroseconds;
    menuOpenedAt = 0;
    if (!pointerPosition(x, y)) return false;
    // On XWayland the X server sees the pointer only over X windows, never over the shell's top bar: its
    // position is wherever the pointer last left an X window. GNOME's extension puts the item at the right
    // of the top bar, on the primary monitor, so the popup opens there; waybar's tray is at the right of its
    // bar as it comes (the bar's edge is sway's work area's).
    if (popup->pointerUnseenOnPanel() && hostWatch &&
        (hostWatch->host() == PanelHost::gnomeShell || hostWatch->host() == PanelHost::waybar)) {
        if (hostWatch->host() == PanelHost::gnomeShell) leave_gnome_overview();
        if (GdkMonitor* monitor = primary_monitor()) {
            GdkRectangle geometry;
            gdk_monitor_get_geometry(monitor, &geometry);
            x = geometry.x + geometry.width - 1;
            y = geometry.y;
        }
        return true;
    }
    if (opening && menuOpenedOnPanel) {
        // The item itself, not the entry the pointer went on to, which may lie well beside it.
        x = itemX;
        y = itemY;
    } else if (opening && menuOpenedByKeys) {
        return itemAnchor(x, y);
    }
    return true;
}

bool App::itemAnchor(int& x, int& y) const {
    if (itemSeen) {
        x = itemX;
        y = itemY;
        return true;
    }
    if (!pointerPosition(x, y)) return false;
    GdkRectangle geometry, workArea;
    GdkPoint end{0, 0};
    // Panels put their status area at the end of the line: the right, or the left in a right-to-left desktop.
    const bool rightToLeft = gtk_widget_get_default_direction() == GTK_TEXT_DIR_RTL;
    if (PopupPlacement::monitorAt(x, y, geometry, workArea) &&
        PopupPlacement::panelEnd(geometry, workArea, rightToLeft, end)) {
        x = end.x;
        y = end.y;
    }
    return true;
}

void App::openPage(Page page) {
    // i3 sets no work area and trayer no strut: only the icon itself tells where the tray is.
    GdkRectangle icon{};
    if (shownPresentation == Presentation::trayIcon && trayIcon->geometry(icon)) {
        menuOpenedAt = 0;
        popup->showTabBeside(page, icon);
        return;
    }
    int x = 0, y = 0;
    if (!popupAnchor(x, y)) return;
    popup->showTab(page, x, y);
}

void App::onShowTab(GtkMenuItem* item, void*) {
    auto* data = static_cast<TabData*>(g_object_get_data(G_OBJECT(item), "td"));
    if (data) data->app->openPage(data->page);
}

void App::onShowSettings(GtkMenuItem*, void* app) { static_cast<App*>(app)->openPage(Page::settings); }

void App::restart() {
    if (std::getenv("SNAP")) _exit(1);
    const std::string exe = program_path();
    if (exe.empty() || exe.size() > 1023) return;  // the new language applies at the next start
    const pid_t child = fork();
    if (child == 0) {
        usleep(kRestartDelayMicroseconds);
        execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        _exit(1);
    }
    // The parent shuts down as Quit does.
    if (child > 0) gtk_main_quit();
}

void App::onQuit(GtkMenuItem*, void*) { gtk_main_quit(); }

void App::onMenuShow(GtkWidget*, void* app) { static_cast<App*>(app)->popup->hide(); }
