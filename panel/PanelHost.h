#pragma once
// Which StatusNotifier host shows our item, and how the label is presented
// there. Hosts differ in what they draw of an item: the Ayatana host shows a
// wide picture whole, GNOME Shell's AppIndicator extension shows a square-ish
// icon and the item's label text beside it, and the trays of KDE Plasma, the
// Xfce status tray, LXQt, waybar, MATE's notification area and Cinnamon's
// xapp status applet draw every item as one small square icon.

#include <gio/gio.h>

#include <functional>
#include <string>
#include <string_view>

#include "settings/PanelStyleSetting.h"

/// The program that owns org.kde.StatusNotifierWatcher on the session bus.
enum class PanelHost {
    none,
    ayatana,
    gnomeShell,
    kde,
    xfcePanel,
    lxqtPanel,
    waybar,
    mateNotificationArea,  // MATE's notification area applet, watcher and host in one
    xapp,                  // xapp-sn-watcher, which hands items on to Cinnamon's (and Xfce's, MATE's) xapp applets
    other,
};

/// How the label is handed to the host.
enum class PanelStyle {
    wide,         // the whole label as one wide picture
    iconAndText,  // a small square picture, the figures as the item's label text
    square,       // a square picture for the host's icon size, the figures in the item's title
};

/// The host named by a process's comm (/proc/PID/comm, at most 15 characters); `other` for one we do not know.
PanelHost panel_host_from_comm(std::string_view comm);
/// The host's name for messages and tests ("ayatana", "gnome-shell", "kde", …).
const char* panel_host_name(PanelHost host);
/// The style for the user's setting and the serving host. Automatic keeps the wide picture where it is shown
/// whole and where the host is unknown.
PanelStyle panel_style_for(PanelStyleSetting setting, PanelHost host);
/// Whether the host is handed the square picture as pixels on the item (IconPixmap) rather than as a file
/// named anew for every picture: Plasma keeps every name it has loaded for good, GNOME's extension builds an
/// icon theme afresh to look up each new name, LXQt's tray loads each from the theme directory, and MATE's
/// notification area and Cinnamon's xapp-sn-watcher spent four to five times what a picture costs them as
/// pixels on looking each new name up; all five draw the pixels straight away (the watcher hands them on to
/// Cinnamon's applet as one of two files of its own, used in turn).
bool reads_item_pixmap(PanelHost host);
/// Side of the square picture in pixels for a host that draws items as icons, given the panel's thickness.
int square_icon_size(PanelHost host, int panelHeight);
/// Whether the host, though registered, draws the items' pictures not at all, given GTK's
/// gtk-button-images setting on the display (which the host's process shares with ours).
bool host_hides_item_pictures(PanelHost host, bool buttonImages);

/// Follows the owner of org.kde.StatusNotifierWatcher on the session bus and tells which host it is, and
/// whether a host that draws items has registered with it, again whenever either changes (a panel
/// restarted, the user switched desktops).
class PanelHostWatch {
public:
    std::function<void()> onChanged;  // after `host`, `hostRegistered` or `known` changed

    PanelHostWatch();
    ~PanelHostWatch();
    PanelHostWatch(const PanelHostWatch&) = delete;
    PanelHostWatch& operator=(const PanelHostWatch&) = delete;

    /// The serving host; `none` while no watcher is on the bus.
    PanelHost host() const { return current; }
    /// The watcher's IsStatusNotifierHostRegistered; true where the watcher does not answer it (it then
    /// gets the benefit of the doubt), false while no watcher is on the bus.
    bool hostRegistered() const { return registered; }
    /// Whether the bus has answered once: before that, `host` and `hostRegistered` say nothing yet.
    bool known() const { return answered; }

private:
    static void onAppeared(GDBusConnection* connection, const char* name, const char* owner, void* self);
    static void onVanished(GDBusConnection* connection, const char* name, void* self);
    static void onWatcherSignal(GDBusConnection* connection, const char* sender, const char* path,
                                const char* interface, const char* signal, GVariant* parameters, void* self);
    /// Asks the watcher whether a host is registered.
    static bool readHostRegistered(GDBusConnection* connection);
    void set(PanelHost host, bool hostRegistered);

    unsigned watchId = 0;
    unsigned signalId = 0;
    GDBusConnection* bus = nullptr;  // the connection the signals come on; held while subscribed
    PanelHost current = PanelHost::none;
    bool registered = false;
    bool answered = false;
};
