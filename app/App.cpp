#include "app/App.h"

#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <linux/magic.h>
#include <sys/vfs.h>

#include <cstdio>
#include <cstdlib>

#include "platform/Directories.h"
#include "platform/KernelFiles.h"
#include "i18n/L10n.h"
#include "label/PanelLabel.h"
#include "metrics/SystemInfo.h"
#include "panel/PanelDisplay.h"
#include "ui/Palette.h"
#include "settings/Settings.h"
#include "settings/SettingsFile.h"
#include "ui/Icons.h"
#include "ui/Page.h"
#include "ui/PopupWindow.h"

namespace {

// What a page entry of the menu carries: the application and the page.
struct TabData {
    App* app;
    Page page;
};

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

// The icon shown before the first picture and beside the name alone: the program's own application
// icon where it is installed, else the desktop's system monitor icon (Adwaita has none), else our own
// picture of one, by its path, which every panel host loads as it is.
std::string generic_icon() {
    GtkIconTheme* theme = gtk_icon_theme_get_default();
    for (const char* name : {MERIDOT_APP_ID, "utilities-system-monitor"})
        if (theme && gtk_icon_theme_has_icon(theme, name)) return name;
    return icon_directory() + "/utilities-system-monitor-symbolic.png";
}

}  // namespace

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

    // Which panel shows the item decides how the label is drawn; decided again when the panel changes.
    hostWatch = std::make_unique<PanelHostWatch>();
    // Before the first sample there is nothing to show yet: the first picture comes with it.
    hostWatch->onChanged = [this] {
        if (sampled) renderLabelIcon();
    };

    systemInfo->onFastUpdate = [this] {
        sampled = true;
        renderLabelIcon();
        popup->updateViews();
    };
    systemInfo->onSlowUpdate = [this] { popup->updateViews(); };
    popup->onProcessPageShown = [this](bool shown) {
        systemInfo->setProcessTablesWanted(shown);
        // Scanned at once when a process page appears, so that its rows are never stale.
        if (shown) systemInfo->updateSlow();
    };
    popup->onRestart = [this] { restart(); };
    settings->onChanged = [this] { renderLabelIcon(); };
    settings->onThemeChanged = [this] { queueApplyTheme(); };

    applyTheme();
    watchSystemTheme();
}

App::~App() {
    systemInfo->stop();
    systemInfo->onFastUpdate = nullptr;
    systemInfo->onSlowUpdate = nullptr;
    settings->onChanged = nullptr;
    popup->onProcessPageShown = nullptr;
    popup->onRestart = nullptr;

    hostWatch.reset();
    removeLabelFiles();

    popup.reset();
    settings.reset();
    systemInfo.reset();
}

void App::run() {
    systemInfo->start();
    gtk_main();
}

void App::setupIndicator() {
    indicator = app_indicator_new("meridot", generic_icon().c_str(),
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
                                 if (event == "closed") static_cast<App*>(app)->holdItemTexts(false);
                             }),
                             this);
            g_object_unref(root);
        }
        g_object_unref(server);
    }
}

bool App::popupAnchor(int& x, int& y) const {
    if (!pointerPosition(x, y)) return false;
    // On XWayland the X server sees the pointer only over X windows, never over the shell's top bar: its
    // position is wherever the pointer last left an X window. GNOME's extension puts the item at the right
    // of the top bar, on the primary monitor, so the popup opens there.
    if (popup->pointerUnseenOnPanel() && hostWatch && hostWatch->host() == PanelHost::gnomeShell) {
        if (GdkMonitor* monitor = primary_monitor()) {
            GdkRectangle geometry;
            gdk_monitor_get_geometry(monitor, &geometry);
            x = geometry.x + geometry.width - 1;
            y = geometry.y;
        }
    }
    return true;
}

void App::onShowTab(GtkMenuItem* item, void*) {
    auto* data = static_cast<TabData*>(g_object_get_data(G_OBJECT(item), "td"));
    int x = 0, y = 0;
    if (!data || !data->app->popupAnchor(x, y)) return;
    data->app->popup->showTab(data->page, x, y);
}

void App::onShowSettings(GtkMenuItem*, void* app) {
    int x = 0, y = 0;
    auto* self = static_cast<App*>(app);
    if (!self->popupAnchor(x, y)) return;
    self->popup->showSettings(x, y);
}

void App::restart() {
    if (std::getenv("SNAP")) _exit(1);
    const std::string exe = kernel::read_link("/proc/self/exe");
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
