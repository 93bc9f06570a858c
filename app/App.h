#pragma once
// The one application object: owns the settings, the sampler and the popup,
// puts the indicator with its menu into the panel and wires the callbacks
// that keep the label, the popup and the theme current.

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "label/LabelSegment.h"
#include "panel/PanelHost.h"

class SystemInfo;
class Settings;
class PanelLabel;
class PopupWindow;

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

    /// The directory of the label pictures (also the indicator's icon theme path): the user's cache under
    /// Flatpak, else `runtimeDirectory`, with `why` said on stderr.
    static std::string labelDirectory(const std::string& runtimeDirectory, const std::string& why);

private:
    void setupIndicator();
    void buildMenu();
    /// The screen point the popup opens from: the pointer, or the item's corner of the top bar where the
    /// pointer is not seen over the panel. False without a pointer.
    bool popupAnchor(int& x, int& y) const;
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
    std::unique_ptr<PanelLabel> panelLabel;  // the label's pictures, colours and names for the whole run
    AppIndicator* indicator = nullptr;
    GtkMenu* menu = nullptr;
    std::string iconPath;
    GtkCssProvider* cssProvider = nullptr;
    bool darkTheme = false;
    bool panelDark = false;  // the desktop's panels are dark: the label's default colours are chosen for that
    std::uint32_t portalSubscription = 0;
    std::unique_ptr<PanelHostWatch> hostWatch;
    std::string shownLabel;  // the indicator's label text and title as last set
    std::string shownTitle;
    bool sampled = false;      // the first fast update has come
    std::int64_t titleHeldUntil = 0;  // monotonic microseconds; 0 when not held
    std::string pendingTitle;
    std::string shownDescription = "Meridot";  // the icon's accessible description
    std::string shownPicture;  // what the picture shown was drawn from; "" before the first
};
