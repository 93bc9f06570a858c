#pragma once
// The popup's window without its content: a frameless window that opens
// against the panel the pointer is on and, while open, holds the pointer and
// the keyboard (as the toolkit's own menus do), so that a click elsewhere
// closes it and keys reach it even though a window manager never gives an
// override-redirect window the focus.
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
// still reaches no X client and leaves the popup open. sway centres a floating
// X11 window whatever position it asks for: there the popup asks sway over its
// IPC to put it in place, and takes the work area (which sway does not give
// X clients) from sway's workspace.

#include <gtk/gtk.h>

#include <functional>
#include <optional>

class PopupShell {
public:
    std::function<void()> onHidden;  // after every hide, whether asked for or by a click, a key or the focus

    /// Builds the hidden window, empty, with a 6-pixel border.
    PopupShell();
    ~PopupShell();
    PopupShell(const PopupShell&) = delete;
    PopupShell& operator=(const PopupShell&) = delete;

    /// The toplevel window; the caller puts the content into it.
    GtkWidget* window() const { return windowWidget; }
    /// Shows the window `width` pixels wide and `height` high (0 or less: as small as the content allows)
    /// against the panel at the screen point (x, y), focus on its first control, and takes the seat or the
    /// keyboard focus.
    void show(int x, int y, int width, int height);
    /// As show(), opened beside an item whose rectangle on the screen is `item` (a tray icon), never over it.
    void showBeside(const GdkRectangle& item, int width, int height);
    /// Gives the open window a new size (as show() takes it) and places it again against the panel at the
    /// point it was opened from; the seat and the focus stay as they are.
    void resize(int width, int height);
    /// Releases the seat (pointer and keyboard), if held, hides the window and calls onHidden.
    void hide();
    /// Whether the window is on screen.
    bool isVisible() const;
    /// Whether the pointer's position is unknown while it is over the panel (XWayland: the X server sees
    /// it only over X windows), so that it does not tell where the item is.
    bool pointerUnseenOnPanel() const { return managed; }

private:
    /// show() and showBeside(): `item` is the item's rectangle, if the window opens beside one.
    void open(int x, int y, int width, int height, std::optional<GdkRectangle> item);
    /// Moves the window for its current size against the panel at the last anchor point.
    void place();
    /// Asks sway to move the mapped window to `corner`, at most a few times for each opening.
    void moveBySway();
    /// Takes the seat (all capabilities) for the window; true on success.
    bool grabSeat();
    static gboolean onWidthCheck(void* shell);
    static gboolean onConfigure(GtkWidget* widget, GdkEventConfigure* event, void* shell);
    static gboolean onMap(GtkWidget* widget, GdkEvent* event, void* shell);
    static gboolean onFocusIn(GtkWidget* widget, GdkEventFocus* event, void* shell);
    static gboolean onFocusOut(GtkWidget* widget, GdkEventFocus* event, void* shell);
    static gboolean onFocusCheck(void* shell);
    /// Drops a focus check still pending from an earlier focus loss.
    void cancelFocusCheck();
    static void onGrabNotify(GtkWidget* widget, gboolean wasGrabbed, void* shell);
    static gboolean onButtonPress(GtkWidget* widget, GdkEventButton* event, void* shell);
    static gboolean onKeyPress(GtkWidget* widget, GdkEventKey* event, void* shell);
    /// The desktop window, see-through in the screen's `seeThrough` visual (a compositor runs), where the
    /// window manager has such windows; null elsewhere.
    static GtkWidget* makeDesktopCatcher(GdkScreen* screen, GdkVisual* seeThrough);
    /// Spreads the desktop window over every monitor and shows it under the other windows.
    void showDesktopCatcher();
    static gboolean onCatcherDraw(GtkWidget* widget, cairo_t* cr, void* shell);
    static gboolean onCatcherPress(GtkWidget* widget, GdkEventButton* event, void* shell);
    static void onUnmap(GtkWidget* widget, void* shell);

    GtkWidget* windowWidget = nullptr;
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
    // Under sway: the window is placed by sway's IPC, a few times for each opening.
    bool placedBySway = false;
    int swayMovesLeft = 0;
    GdkPoint corner = {0, 0};  // the top-left corner the window was last placed at
    int width = 420;
    int height = 500;  // 0 or less: as small as the content allows
    guint resizeIdleId = 0;
    // The point the popup was opened from and the size it was last placed for (pixels).
    int anchorX = 0;
    int anchorY = 0;
    std::optional<GdkRectangle> anchorItem;  // the item the window opened beside; none: opened from a point
    int placedWidth = 0;
    int placedHeight = 0;
};
