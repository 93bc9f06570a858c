#pragma once
// The details window the indicator menu opens: a header with a back button and
// the page title, a stack of seven pages and a footer with the settings gear.
// While it is open it holds the pointer, so that a click elsewhere closes it.

#include <gtk/gtk.h>

#include <memory>

class Settings;
class SystemInfo;
class CPUView;
class GPUView;
class ProcessView;
class HelpView;
class AboutView;
class SettingsView;

class PopupWindow {
public:
    /// Builds the hidden window and its seven pages; both references outlive the popup.
    PopupWindow(SystemInfo& info, Settings& settings);
    ~PopupWindow();
    PopupWindow(const PopupWindow&) = delete;
    PopupWindow& operator=(const PopupWindow&) = delete;

    /// Shows page `index` (0 cpu, 1 gpu, 2 processes, 3 myProcesses, 4 help, 5 about)
    /// at the top of the monitor that holds the screen point (x, y).
    void showTab(int index, int x, int y);
    /// Shows the settings page at the top of the monitor that holds (x, y).
    void showSettings(int x, int y);
    /// Releases the pointer, if held, and hides the window.
    void hide();
    /// Whether the window is on screen.
    bool isVisible() const;
    /// Refreshes the visible page's view (CPU, GPU or a process page); nothing while hidden.
    void updateViews();
    /// The stack's page changed: the same as updateViews().
    void onTabChanged();
    /// Switches between the settings page and the CPU page; size and title stay.
    void toggleSettings();

    /// The window's left edge for a request at screen x: centred on x, kept 4 pixels
    /// inside the monitor [monitorX, monitorX + monitorWidth); the left edge wins when
    /// the window is wider than the monitor.
    static int placementLeft(int x, int width, int monitorX, int monitorWidth);
    /// The window's top edge: the work area's top, or 4 pixels below the monitor's
    /// top when no panel sits above the work area.
    static int placementTop(int monitorY, int workAreaY);

private:
    void positionAndShow(int x, int y);
    static gboolean onWidthCheck(void* popup);
    static gboolean onButtonPress(GtkWidget* widget, GdkEventButton* event, void* popup);
    static gboolean onKeyPress(GtkWidget* widget, GdkEventKey* event, void*);
    static void onBackClicked(GtkButton* button, void* popup);
    static void onSettingsClicked(GtkButton* button, void* popup);

    SystemInfo& info;
    Settings& settings;
    GtkWidget* window = nullptr;
    GtkWidget* stack = nullptr;
    GtkWidget* titleLabel = nullptr;
    GtkWidget* settingsButton = nullptr;
    std::unique_ptr<CPUView> cpuView;
    std::unique_ptr<GPUView> gpuView;
    std::unique_ptr<ProcessView> allProcessesView;
    std::unique_ptr<ProcessView> myProcessesView;
    std::unique_ptr<HelpView> helpView;
    std::unique_ptr<AboutView> aboutView;
    std::unique_ptr<SettingsView> settingsView;
    bool settingsShown = false;
    bool pointerGrabbed = false;
    int width = 420;
    int height = 500;  // 0 or less: as small as the content allows
    guint resizeIdleId = 0;
};
