#pragma once
// The details window the indicator menu opens: a header with a back button and
// the page title, a stack of seven pages and a footer with the settings gear.
// It opens against the panel the pointer is on and, while open, holds the
// pointer and the keyboard (as the toolkit's own menus do), so that a click
// elsewhere closes it and keys reach it even though a window manager never
// gives an override-redirect window the focus.
//
// In a Wayland session the program runs on XWayland, where a grab reaches only
// the X clients and the compositor never gives an override-redirect window the
// keyboard. There the popup is a managed window without a frame, kept above
// and out of the task list and overview; it asks for the focus and closes when
// the focus goes elsewhere (a click into another window, another window
// activated), on Escape, and when the item's menu opens. A click on the empty
// desktop reaches no X client there, and changes no focus: while the popup is
// open, a see-through window of the desktop's type lies under every other
// window and takes such clicks for us. A click on the shell's own top bar
// still reaches no X client and leaves the popup open. The pointer's position
// there is the last one the X server saw: with GNOME's top bar the popup opens
// at its right, where the item is, else under the top bar at that position.

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "ui/Page.h"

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
    std::function<void(bool)> onProcessPageShown;  // true when a process page came on screen, false when it left
    std::function<void()> onRestart;  // the settings page saved another language: it takes a new process

    /// Builds the hidden window and its seven pages; both references outlive the popup.
    PopupWindow(SystemInfo& info, Settings& settings);
    ~PopupWindow();
    PopupWindow(const PopupWindow&) = delete;
    PopupWindow& operator=(const PopupWindow&) = delete;

    /// Shows `page` against the panel at the screen point (x, y), normally the pointer; the settings page
    /// as showSettings() does.
    void showTab(Page page, int x, int y);
    /// Shows the settings page against the panel at the screen point (x, y).
    void showSettings(int x, int y);
    /// Releases the seat (pointer and keyboard), if held, and hides the window.
    void hide();
    /// Whether the window is on screen.
    bool isVisible() const;
    /// Whether the pointer's position is unknown while it is over the panel (XWayland: the X server sees
    /// it only over X windows), so that it does not tell where the item is.
    bool pointerUnseenOnPanel() const { return managed; }
    /// Refreshes the visible page's view (CPU, GPU or a process page); nothing while hidden.
    void updateViews();
    /// Switches between the settings page and the CPU page; size and title stay.
    void toggleSettings();

    /// The window's left edge for a request at screen x: centred on x, kept 4 pixels
    /// inside the monitor [monitorX, monitorX + monitorWidth); the left edge wins when
    /// the window is wider than the monitor.
    static int placementLeft(int x, int width, int monitorX, int monitorWidth);

    /// The screen edge whose panel the popup opens against.
    enum class Edge { top, bottom, left, right };
    /// The edge of the panel at the point (x, y) of a monitor with geometry `monitor` and
    /// work area `workArea`: the side of the reserved strip the point lies in; for a point
    /// inside the work area, the side with the widest reserved strip; with nothing reserved
    /// (no window manager, a panel without a strut), the nearer of top and bottom.
    static Edge panelEdge(int x, int y, const GdkRectangle& monitor, const GdkRectangle& workArea);
    /// The top-left corner of a width x height window opened from the point (x, y):
    /// under a top panel, above a bottom one (centred on x, 4 pixels inside the monitor),
    /// beside a left or right one (centred on y, inside the work area's height). The edge
    /// facing the panel touches the work area, or keeps 4 pixels to the monitor's edge
    /// where nothing is reserved. The window always lies wholly on the monitor; when it is
    /// larger, its top-left corner wins.
    static GdkPoint placement(int x, int y, int width, int height, const GdkRectangle& monitor,
                              const GdkRectangle& workArea);

private:
    /// Makes `page` the stack's visible child.
    void showPage(Page page);
    /// Tells onProcessPageShown, when set.
    void processPageShown(bool shown);
    void positionAndShow(int x, int y);
    /// Moves the window for its current size against the panel at the last anchor point.
    void place();
    /// Takes the seat (all capabilities) for the window; true on success.
    bool grabSeat();
    static gboolean onWidthCheck(void* popup);
    static gboolean onConfigure(GtkWidget* widget, GdkEventConfigure* event, void* popup);
    static gboolean onMap(GtkWidget* widget, GdkEvent* event, void* popup);
    static gboolean onFocusIn(GtkWidget* widget, GdkEventFocus* event, void* popup);
    static gboolean onFocusOut(GtkWidget* widget, GdkEventFocus* event, void* popup);
    static gboolean onFocusCheck(void* popup);
    static void onGrabNotify(GtkWidget* widget, gboolean wasGrabbed, void* popup);
    static gboolean onButtonPress(GtkWidget* widget, GdkEventButton* event, void* popup);
    static gboolean onKeyPress(GtkWidget* widget, GdkEventKey* event, void* popup);
    static void onBackClicked(GtkButton* button, void* popup);
    static void onSettingsClicked(GtkButton* button, void* popup);
    /// The desktop window, see-through in the screen's `seeThrough` visual (a compositor runs), where the
    /// window manager has such windows; null elsewhere.
    static GtkWidget* makeDesktopCatcher(GdkScreen* screen, GdkVisual* seeThrough);
    /// Spreads the desktop window over every monitor and shows it under the other windows.
    void showDesktopCatcher();
    static gboolean onCatcherDraw(GtkWidget* widget, cairo_t* cr, void* popup);
    static gboolean onCatcherPress(GtkWidget* widget, GdkEventButton* event, void* popup);
    static void onUnmap(GtkWidget* widget, void* popup);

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
    // On XWayland: a window the window manager manages (and so may focus),
    // not an override-redirect one.
    bool managed = false;
    // The seat grab does not reach the whole desktop (XWayland, Wayland): the
    // popup takes the keyboard focus and closes when it loses it.
    bool closesOnFocusLoss = false;
    bool focusSeen = false;  // the popup has had the focus since it opened
    // On XWayland: the desktop window that takes the clicks on the empty desktop while the popup is open.
    GtkWidget* desktopCatcher = nullptr;
    guint focusCheckId = 0;
    int width = 420;
    int height = 500;  // 0 or less: as small as the content allows
    guint resizeIdleId = 0;
    // The point the popup was opened from and the size it was last placed for (pixels).
    int anchorX = 0;
    int anchorY = 0;
    int placedWidth = 0;
    int placedHeight = 0;
};
