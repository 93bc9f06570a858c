#include "ui/PopupShell.h"

#include <glib.h>

#include <string>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "platform/SwayIpc.h"
#include "ui/PopupPlacement.h"

namespace {

// How long a lost focus may take to reach another window of ours (milliseconds).
constexpr guint kFocusCheckMilliseconds = 200;

// A host's menu may still hold the pointer for a moment after the click that
// opened us, so an "already grabbed" answer is retried briefly.
constexpr int kGrabAttempts = 10;
constexpr gulong kGrabRetryMicroseconds = 20000;

// How many times one opening asks sway to move the window back where it belongs (sway centres a floating
// X11 window on each of its configure requests: one for each move and resize the toolkit makes).
constexpr int kSwayMoves = 8;

// Whether the toolkit runs on XWayland: an X11 display inside a Wayland
// session. The compositor there places X windows at their X coordinates, but
// gives the keyboard focus only to windows it manages, and a grab of the seat
// reaches only the X clients: a click on the shell, its top bar or a Wayland
// window never comes to us.
bool on_xwayland(GdkDisplay* display) {
#ifdef GDK_WINDOWING_X11
    if (display && GDK_IS_X11_DISPLAY(display)) {
        const char* compositor = g_getenv("WAYLAND_DISPLAY");
        return compositor && *compositor;
    }
#endif
    (void)display;
    return false;
}

// Whether a grab of the seat reaches the whole desktop: on X11 alone; on
// Wayland itself a client cannot grab at all.
bool seat_grab_is_global(GdkDisplay* display) {
#ifdef GDK_WINDOWING_X11
    if (display && GDK_IS_X11_DISPLAY(display)) return !on_xwayland(display);
#endif
    (void)display;
    return false;
}

// The X server's time now, for asking the window manager for the focus (an
// older time loses against the click that opened the menu); 0 elsewhere.
guint32 server_time(GdkWindow* window) {
#ifdef GDK_WINDOWING_X11
    if (window && GDK_IS_X11_WINDOW(window)) return gdk_x11_get_server_time(window);
#endif
    (void)window;
    return GDK_CURRENT_TIME;
}

// A managed window without a frame, out of the task list and the overview.
GtkWidget* unlisted_window(GdkWindowTypeHint type, const char* title) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_type_hint(GTK_WINDOW(window), type);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), TRUE);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(window), TRUE);
    gtk_window_set_title(GTK_WINDOW(window), title);
    return window;
}

}  // namespace

PopupShell::PopupShell() {
    GdkDisplay* display = gdk_display_get_default();
    managed = on_xwayland(display);
    // sway places the managed window only when told so over its IPC.
    placedBySway = managed && sway_ipc::available();
    // Where the seat cannot be held, the popup takes the keyboard focus
    // instead, and losing it (another window clicked or activated) closes it.
    closesOnFocusLoss = !seat_grab_is_global(display);
    if (managed) {
        // On XWayland an override-redirect window never gets the keyboard, so
        // Escape and Tab would never reach it. A managed window does; without
        // a frame, kept above the others, out of the task list and the
        // overview (a utility window), at the position it asks for.
        windowWidget = unlisted_window(GDK_WINDOW_TYPE_HINT_UTILITY, "Meridot");
        gtk_window_set_keep_above(GTK_WINDOW(windowWidget), TRUE);
    } else {
        windowWidget = gtk_window_new(GTK_WINDOW_POPUP);
        gtk_window_set_type_hint(GTK_WINDOW(windowWidget), GDK_WINDOW_TYPE_HINT_POPUP_MENU);
    }
    // Modal, so that the dialogs it opens (the colour chooser) are modal too and
    // tell it through grab-notify when they come and go. Not the managed window:
    // a modal window without a parent is one the shell lists and focuses like
    // an application's; its dialogs keep the popup open by holding the focus.
    if (!managed) gtk_window_set_modal(GTK_WINDOW(windowWidget), TRUE);
    // The window's rounded corners are see-through only in a window with an alpha channel, and only
    // a compositor shows them so; without one, a plain window draws them as black.
    GdkScreen* screen = gtk_widget_get_screen(windowWidget);
    GdkVisual* seeThrough = gdk_screen_is_composited(screen) ? gdk_screen_get_rgba_visual(screen) : nullptr;
    if (seeThrough) gtk_widget_set_visual(windowWidget, seeThrough);
    if (managed && seeThrough) desktopCatcher = makeDesktopCatcher(screen, seeThrough);
    if (desktopCatcher) {
        g_signal_connect(desktopCatcher, "draw", G_CALLBACK(onCatcherDraw), this);
        g_signal_connect(desktopCatcher, "button-press-event", G_CALLBACK(onCatcherPress), this);
        g_signal_connect(windowWidget, "unmap", G_CALLBACK(onUnmap), this);
    }
    gtk_container_set_border_width(GTK_CONTAINER(windowWidget), 6);
    gtk_widget_add_events(windowWidget, GDK_BUTTON_PRESS_MASK | GDK_KEY_PRESS_MASK);
    g_signal_connect(windowWidget, "button-press-event", G_CALLBACK(onButtonPress), this);
    g_signal_connect(windowWidget, "key-press-event", G_CALLBACK(onKeyPress), this);
    g_signal_connect(windowWidget, "configure-event", G_CALLBACK(onConfigure), this);
    gtk_widget_add_events(windowWidget, GDK_FOCUS_CHANGE_MASK);
    g_signal_connect(windowWidget, "focus-in-event", G_CALLBACK(onFocusIn), this);
    g_signal_connect(windowWidget, "focus-out-event", G_CALLBACK(onFocusOut), this);
    g_signal_connect(windowWidget, "map-event", G_CALLBACK(onMap), this);
    // A combo box's menu takes the seat while it is open and lets it go when it
    // closes; the popup then takes it back.
    g_signal_connect(windowWidget, "grab-notify", G_CALLBACK(onGrabNotify), this);
}

PopupShell::~PopupShell() {
    // Nothing the toolkit still sends while the windows go may reach this object any more.
    g_signal_handlers_disconnect_by_data(windowWidget, this);
    if (desktopCatcher) g_signal_handlers_disconnect_by_data(desktopCatcher, this);
    if (resizeIdleId != 0) g_source_remove(resizeIdleId);
    if (focusCheckId != 0) g_source_remove(focusCheckId);
    gtk_widget_destroy(windowWidget);
    if (desktopCatcher) gtk_widget_destroy(desktopCatcher);
}

void PopupShell::showBeside(const GdkRectangle& item, int requestedWidth, int requestedHeight) {
    open(item.x + item.width / 2, item.y + item.height / 2, requestedWidth, requestedHeight, item);
}

void PopupShell::show(int x, int y, int requestedWidth, int requestedHeight) {
    open(x, y, requestedWidth, requestedHeight, std::nullopt);
}

void PopupShell::open(int x, int y, int requestedWidth, int requestedHeight, std::optional<GdkRectangle> item) {
    anchorItem = item;
    width = requestedWidth;
    height = requestedHeight;
    gtk_widget_hide(windowWidget);
    gtk_window_resize(GTK_WINDOW(windowWidget), width, height > 0 ? height : 1);
    anchorX = x;
    anchorY = y;
    // Placed for the requested size before it maps, so that it does not jump;
    // the real size follows in onConfigure.
    placedWidth = width;
    placedHeight = height > 0 ? height : 1;
    swayMovesLeft = kSwayMoves;
    place();
    // Each opening starts with the focus on the first control (the back
    // button), not where an earlier page left it.
    gtk_window_set_focus(GTK_WINDOW(windowWidget), nullptr);
    focusSeen = false;
    cancelFocusCheck();
#ifdef GDK_WINDOWING_X11
    if (managed) {
        // Focused when it maps: newer than the user's last click or key.
        gtk_widget_realize(windowWidget);
        GdkWindow* gdkWindow = gtk_widget_get_window(windowWidget);
        if (gdkWindow && GDK_IS_X11_WINDOW(gdkWindow)) gdk_x11_window_set_user_time(gdkWindow, server_time(gdkWindow));
    }
#endif
    showDesktopCatcher();
    gtk_widget_show_all(windowWidget);
    place();
    pointerGrabbed = grabSeat();

    if (resizeIdleId != 0) g_source_remove(resizeIdleId);
    resizeIdleId = g_idle_add(onWidthCheck, this);
}

void PopupShell::resize(int requestedWidth, int requestedHeight) {
    width = requestedWidth;
    height = requestedHeight;
    // A height of 1 lets the window shrink to a smaller page's natural height.
    gtk_window_resize(GTK_WINDOW(windowWidget), width, height > 0 ? height : 1);
    placedWidth = width;
    placedHeight = height > 0 ? height : 1;
    place();
    if (resizeIdleId != 0) g_source_remove(resizeIdleId);
    resizeIdleId = g_idle_add(onWidthCheck, this);
}

void PopupShell::hide() {
    if (pointerGrabbed) {
        GdkDisplay* display = gdk_display_get_default();
        GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
        if (seat) gdk_seat_ungrab(seat);
        pointerGrabbed = false;
    }
    // The focus the window loses as it goes is no reason to close a popup opened again right after
    // (a check still pending then would close the new one before it has the focus).
    focusSeen = false;
    cancelFocusCheck();
    gtk_widget_hide(windowWidget);
    if (onHidden) onHidden();
}

void PopupShell::cancelFocusCheck() {
    if (focusCheckId != 0) g_source_remove(focusCheckId);
    focusCheckId = 0;
}

bool PopupShell::isVisible() const { return gtk_widget_get_visible(windowWidget); }

bool PopupShell::grabSeat() {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkWindow* gdkWindow = gtk_widget_get_window(windowWidget);
    if (!seat || !gdkWindow) return false;
    // The keyboard too: a window manager never focuses an override-redirect
    // window, so without it no key would reach the popup. Not where the popup
    // holds the focus instead: GDK takes a window that holds the keyboard for
    // focused and would not tell when the focus has gone.
    const GdkSeatCapabilities what = closesOnFocusLoss ? GDK_SEAT_CAPABILITY_ALL_POINTING : GDK_SEAT_CAPABILITY_ALL;
    GdkGrabStatus status = GDK_GRAB_FAILED;
    for (int attempt = 0; attempt < kGrabAttempts; ++attempt) {
        if (attempt > 0) g_usleep(kGrabRetryMicroseconds);
        status = gdk_seat_grab(seat, gdkWindow, what, TRUE, nullptr, nullptr, nullptr, nullptr);
        if (status != GDK_GRAB_ALREADY_GRABBED) break;
    }
    if (closesOnFocusLoss) gdk_window_focus(gdkWindow, server_time(gdkWindow));
    return status == GDK_GRAB_SUCCESS;
}

void PopupShell::place() {
    GdkRectangle geometry;
    GdkRectangle workArea;
    if (!PopupPlacement::monitorAt(anchorX, anchorY, geometry, workArea)) return;
    // sway sets no _NET_WORKAREA; its workspace's area is the output less the bars.
    sway_ipc::Rect area;
    if (placedBySway && sway_ipc::work_area_near(anchorX, anchorY, area)) {
        GdkRectangle swayArea = {area.x, area.y, area.width, area.height};
        gdk_rectangle_intersect(&swayArea, &geometry, &workArea);
    }
    if (gtk_widget_get_mapped(windowWidget)) gtk_window_get_size(GTK_WINDOW(windowWidget), &placedWidth, &placedHeight);
    corner = anchorItem ? PopupPlacement::placementBeside(*anchorItem, placedWidth, placedHeight, geometry, workArea)
                        : PopupPlacement::placement(anchorX, anchorY, placedWidth, placedHeight, geometry, workArea);
    gtk_window_move(GTK_WINDOW(windowWidget), corner.x, corner.y);
    if (gtk_widget_get_mapped(windowWidget)) moveBySway();
}

void PopupShell::moveBySway() {
#ifdef GDK_WINDOWING_X11
    GdkWindow* gdkWindow = gtk_widget_get_window(windowWidget);
    if (!placedBySway || swayMovesLeft <= 0 || !gdkWindow || !GDK_IS_X11_WINDOW(gdkWindow)) return;
    --swayMovesLeft;
    // Without a border or title bar, as the popup looks elsewhere; "absolute": in the layout's coordinates,
    // which are the X screen's.
    const std::string command = "[id=" + std::to_string(gdk_x11_window_get_xid(gdkWindow)) +
                                "] border none, move absolute position " + std::to_string(corner.x) + " " +
                                std::to_string(corner.y);
    sway_ipc::run_command(command);
#endif
}

gboolean PopupShell::onConfigure(GtkWidget*, GdkEventConfigure* event, void* data) {
    auto* self = static_cast<PopupShell*>(data);
    // A page that grows after it is shown (long translations) must not reach
    // over the monitor's edge: place it again for the size it really has.
    if (event->width != self->placedWidth || event->height != self->placedHeight) self->place();
    // sway centred it again (it does on every configure request of a floating X11 window).
    else if (self->placedBySway && (event->x != self->corner.x || event->y != self->corner.y)) self->moveBySway();
    return FALSE;
}

void PopupShell::onGrabNotify(GtkWidget*, gboolean wasGrabbed, void* data) {
    auto* self = static_cast<PopupShell*>(data);
    if (!self->isVisible()) return;
    GdkWindow* own = gtk_widget_get_window(self->windowWidget);
    if (!wasGrabbed) {
        // Shadowed by a modal dialog (the colour chooser): a window manager keeps
        // managed windows under override-redirect ones, so the popup steps down
        // until the dialog is done. A combo box's menu is override-redirect itself.
        GtkWidget* grab = gtk_grab_get_current();
        GtkWidget* top = grab ? gtk_widget_get_toplevel(grab) : nullptr;
        if (own && top && GTK_IS_WINDOW(top) && gtk_window_get_window_type(GTK_WINDOW(top)) == GTK_WINDOW_TOPLEVEL)
            gdk_window_lower(own);
        return;
    }
    // The grab that shadowed the popup has ended and took the seat with it.
    if (own) gdk_window_raise(own);
    self->pointerGrabbed = self->grabSeat();
}

gboolean PopupShell::onWidthCheck(void* data) {
    auto* self = static_cast<PopupShell*>(data);
    self->resizeIdleId = 0;
    int currentWidth = 0;
    int currentHeight = 0;
    gtk_window_get_size(GTK_WINDOW(self->windowWidget), &currentWidth, &currentHeight);
    if (currentWidth != self->width) gtk_window_resize(GTK_WINDOW(self->windowWidget), self->width, currentHeight);
    return G_SOURCE_REMOVE;
}

gboolean PopupShell::onButtonPress(GtkWidget* widget, GdkEventButton* event, void* data) {
    // Presses reach us with the event window's coordinates, which inside a
    // scrolled page are not the popup's; the screen position is.
    int originX = 0;
    int originY = 0;
    if (GdkWindow* own = gtk_widget_get_window(widget)) gdk_window_get_origin(own, &originX, &originY);
    const double x = event->x_root - originX;
    const double y = event->y_root - originY;
    if (x < 0 || y < 0 || x > gtk_widget_get_allocated_width(widget) ||
        y > gtk_widget_get_allocated_height(widget)) {
        static_cast<PopupShell*>(data)->hide();
        return TRUE;
    }
    return FALSE;
}

gboolean PopupShell::onMap(GtkWidget*, GdkEvent*, void* data) {
    auto* self = static_cast<PopupShell*>(data);
    // A window manager may refuse the focus to a window that only maps; asked
    // once it is on the screen, it gives it.
    if (self->closesOnFocusLoss) {
        GdkWindow* gdkWindow = gtk_widget_get_window(self->windowWidget);
        if (gdkWindow) gdk_window_focus(gdkWindow, server_time(gdkWindow));
    }
    return FALSE;
}

gboolean PopupShell::onFocusIn(GtkWidget*, GdkEventFocus*, void* data) {
    static_cast<PopupShell*>(data)->focusSeen = true;
    return FALSE;
}

gboolean PopupShell::onFocusOut(GtkWidget*, GdkEventFocus*, void* data) {
    auto* self = static_cast<PopupShell*>(data);
    // Only a focus the popup had since it opened can be lost: the window
    // manager's answers to the opening itself may come in any order. Decided a
    // little later: the focus may only be passing to a window of our own (the
    // language box's list, the colour chooser), which tells so once it has it.
    if (self->closesOnFocusLoss && self->focusSeen && self->focusCheckId == 0)
        self->focusCheckId = g_timeout_add(kFocusCheckMilliseconds, onFocusCheck, self);
    return FALSE;
}

gboolean PopupShell::onFocusCheck(void* data) {
    auto* self = static_cast<PopupShell*>(data);
    self->focusCheckId = 0;
    if (!self->isVisible() || gtk_window_has_toplevel_focus(GTK_WINDOW(self->windowWidget))) return G_SOURCE_REMOVE;
    // A menu or a modal dialog of ours is open over the popup.
    if (gtk_grab_get_current()) return G_SOURCE_REMOVE;
    GList* toplevels = gtk_window_list_toplevels();
    bool ours = false;
    for (GList* l = toplevels; l && !ours; l = l->next)
        ours = l->data != self->windowWidget && gtk_window_has_toplevel_focus(GTK_WINDOW(l->data));
    g_list_free(toplevels);
    if (!ours) self->hide();
    return G_SOURCE_REMOVE;
}

gboolean PopupShell::onKeyPress(GtkWidget*, GdkEventKey* event, void* data) {
    if (event->keyval != GDK_KEY_Escape) return FALSE;
    static_cast<PopupShell*>(data)->hide();
    return TRUE;
}

GtkWidget* PopupShell::makeDesktopCatcher(GdkScreen* screen, GdkVisual* seeThrough) {
#ifdef GDK_WINDOWING_X11
    // Only where it is kept under every other window: the window manager knows desktop windows.
    // Anywhere else it would hide the desktop.
    if (!GDK_IS_X11_SCREEN(screen) ||
        !gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_WM_WINDOW_TYPE_DESKTOP")))
        return nullptr;
    GtkWidget* catcher = unlisted_window(GDK_WINDOW_TYPE_HINT_DESKTOP, "Meridot desktop");
    gtk_widget_set_visual(catcher, seeThrough);
    gtk_widget_set_app_paintable(catcher, TRUE);
    // A click on it must not take the focus from the popup, nor from anything else.
    gtk_window_set_accept_focus(GTK_WINDOW(catcher), FALSE);
    gtk_window_set_focus_on_map(GTK_WINDOW(catcher), FALSE);
    gtk_widget_add_events(catcher, GDK_BUTTON_PRESS_MASK);
    return catcher;
#else
    (void)screen;
    (void)seeThrough;
    return nullptr;
#endif
}

void PopupShell::showDesktopCatcher() {
    if (!desktopCatcher) return;
    GdkDisplay* display = gdk_display_get_default();
    GdkRectangle all = {0, 0, 0, 0};
    const int count = display ? gdk_display_get_n_monitors(display) : 0;
    for (int i = 0; i < count; ++i) {
        GdkRectangle geometry;
        gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &geometry);
        if (i == 0) all = geometry;
        else gdk_rectangle_union(&all, &geometry, &all);
    }
    if (all.width <= 0 || all.height <= 0) return;
    gtk_window_move(GTK_WINDOW(desktopCatcher), all.x, all.y);
    gtk_window_resize(GTK_WINDOW(desktopCatcher), all.width, all.height);
    gtk_widget_show(desktopCatcher);
}

gboolean PopupShell::onCatcherDraw(GtkWidget*, cairo_t* cr, void*) {
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    return TRUE;
}

gboolean PopupShell::onCatcherPress(GtkWidget*, GdkEventButton*, void* data) {
    static_cast<PopupShell*>(data)->hide();
    return TRUE;
}

void PopupShell::onUnmap(GtkWidget*, void* data) {
    auto* self = static_cast<PopupShell*>(data);
    if (self->desktopCatcher) gtk_widget_hide(self->desktopCatcher);
}
