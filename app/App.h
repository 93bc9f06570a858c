#pragma once
// The one application object: owns the settings, the sampler and the popup,
// puts the indicator with its menu into the panel and wires the callbacks
// that keep the label, the popup and the theme current.

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "label/LabelSegment.h"
#include "panel/PanelHost.h"
#include "panel/Presentation.h"
#include "ui/Page.h"

class SystemInfo;
class Settings;
class PanelLabel;
class PopupWindow;
class InstanceService;
class TrayIcon;
class TrayManagerWatch;
class WarningNotifications;

class App {
public:
    /// `runtimeDirectory` holds the label pictures (but under Flatpak); `why` says why it is not
    /// $XDG_RUNTIME_DIR ("" when it is), and is said on stderr.
    App(const std::string& runtimeDirectory, const std::string& why);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    /// Starts the sampler and runs the main loop until Quit.
    void run();
    /// Opens the popup on `page` at the item (a start with --show, a second start): where the item was last
    /// seen, else at the panel's end.
    void showAtItem(Page page);
    /// Makes run() open the popup on `page` once the main loop runs.
    void showOnStart(Page page);

    // Theme (light or dark, from the setting or the desktop portal).
    /// Whether the desktop prefers dark: the portal first, then the toolkit settings; false when neither says.
    bool systemPrefersDark() const;
    /// The theme to use now: the setting, or the desktop's preference for "auto".
    bool resolveDark() const;
    void applyTheme();
    void queueApplyTheme();
    void watchSystemTheme();
    static void onPortalSettingChanged(GDBusConnection* connection, const char* sender,
                                       const char* objectPath, const char* interfaceName,
                                       const char* signalName, GVariant* parameters, void* app);

    // Panel label.
    /// One segment per enabled display, in the user's order; empty when none is enabled.
    std::vector<LabelSegment> buildSegments();
    void renderLabelIcon();
    /// The presentation in use now, from the setting and the serving host.
    PanelStyle panelStyle() const;
    /// Where the figures are shown now: the item, our own tray icon, or nowhere (nothing is sampled then).
    Presentation presentation() const { return shownPresentation; }

    /// The directory of the label pictures (also the indicator's icon theme path): the user's cache under
    /// Flatpak, else `runtimeDirectory`, with `why` said on stderr.
    static std::string labelDirectory(const std::string& runtimeDirectory, const std::string& why);
    /// The icon shown before the first picture and beside the name alone: the program's own application
    /// icon where it is installed, else the desktop's system monitor icon (Adwaita has none), else the path
    /// of our own picture of one.
    static std::string genericIcon();

private:
    void setupIndicator();
    void buildMenu();
    /// The screen point the popup opens from for an entry of the item's menu: where the pointer was on the
    /// panel when the menu opened; the item (itemAnchor()) when the menu opened with the pointer elsewhere
    /// (by keys); the pointer when no opening was told of; the item's corner of the top bar where the
    /// pointer is not seen over the panel. Each opening serves one entry. False without a pointer.
    bool popupAnchor(int& x, int& y);
    /// Where the item is: the point the pointer was on the panel when the menu last opened, else the end of
    /// the pointer's monitor's panel where the status area lies, else the pointer. False without a pointer.
    bool itemAnchor(int& x, int& y) const;
    /// The item's menu is about to open: notes where the pointer is, and whether that is on a panel.
    void noteMenuOpening();
    /// Opens the popup on `page` for an entry of the menu: beside our tray icon where that is shown, else at
    /// popupAnchor().
    void openPage(Page page);
    /// Decides the presentation again a moment after the bus or the X server changed: a panel starting
    /// takes the tray selection and the watcher one after the other.
    void queueFollowPresentation();
    /// Puts the presentation for what is seen now in place: the tray icon made or taken away, the sampler
    /// started or stopped, the label drawn for it; says once when nothing can show the figures.
    void followPresentation();
    /// Draws the square picture for our tray icon at the tray's size, the figures in its tooltip.
    void presentTray(const std::vector<LabelSegment>& segments);
    static void onShowTab(GtkMenuItem* item, void* data);
    static void onShowSettings(GtkMenuItem* item, void* data);
    static void onQuit(GtkMenuItem* item, void* data);
    /// Starts the program again for a new language: a child replaces itself with this program 300 ms
    /// later while this process shuts down normally; under Snap the process ends at once with status 1.
    void restart();
    static void onMenuShow(GtkWidget* menu, void* app);
    // Hands the picture and texts of the presentations that are not the wide picture to the indicator.
    void presentCompact(const std::vector<LabelSegment>& segments, bool withText);
    void setItemTexts(const std::string& label, const std::string& title);
    // Keeps the title as it is while the item's menu is open (for at most 15 seconds, should a
    // panel never say that its menu closed); the latest title goes out when the hold ends.
    void holdItemTexts(bool hold);
    void removeLabelFiles();

    std::unique_ptr<SystemInfo> systemInfo;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<PopupWindow> popup;
    std::unique_ptr<InstanceService> instanceService;
    std::unique_ptr<WarningNotifications> warningNotifications;  // the desktop notifications of the warnings
    // The item's menu as it last opened: when (monotonic microseconds; 0: no opening to serve), whether the
    // pointer was on a panel then (a click on the item) or elsewhere on a monitor with a panel (keys).
    std::int64_t menuOpenedAt = 0;
    bool menuOpenedOnPanel = false;
    bool menuOpenedByKeys = false;
    bool itemSeen = false;  // itemX, itemY: the pointer's point on the panel when the menu last opened by a click
    int itemX = 0;
    int itemY = 0;
    std::optional<Page> pageOnStart;
    std::unique_ptr<PanelLabel> panelLabel;  // the label's pictures, colours and names for the whole run
    AppIndicator* indicator = nullptr;
    GtkMenu* menu = nullptr;
    std::string iconPath;
    GtkCssProvider* cssProvider = nullptr;
    bool darkTheme = false;
    bool panelDark = false;  // the desktop's panels are dark: the label's default colours are chosen for that
    std::uint32_t portalSubscription = 0;
    std::unique_ptr<PanelHostWatch> hostWatch;
    std::unique_ptr<TrayManagerWatch> trayWatch;
    std::unique_ptr<TrayIcon> trayIcon;  // shown only in the tray-icon presentation
    Presentation shownPresentation = Presentation::item;
    std::uint32_t followTimerId = 0;   // main-loop source ids; 0 when none is pending
    std::uint32_t nowhereTimerId = 0;
    unsigned long buttonImagesHandler = 0;  // on GtkSettings' gtk-button-images, which MATE's tray depends on
    bool presentationDecided = false;  // the bus has answered once and the presentation follows it
    bool nowhereSaid = false;  // the user has been told that nothing shows the figures
    bool running = false;      // run() has started the sampler
    std::string shownLabel;  // the indicator's label text and title as last set
    std::string shownTitle;
    bool sampled = false;      // the first fast update has come
    std::int64_t titleHeldUntil = 0;  // monotonic microseconds; 0 when not held
    std::string pendingTitle;
    std::string shownDescription = "Meridot";  // the icon's accessible description
    std::string shownPicture;  // what the picture shown was drawn from; "" before the first
};
