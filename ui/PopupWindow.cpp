#include "ui/PopupWindow.h"

#include "i18n/L10n.h"
#include "metrics/SystemInfo.h"
#include "ui/AboutView.h"
#include "ui/CPUView.h"
#include "ui/GPUView.h"
#include "ui/HelpView.h"
#include "ui/Icons.h"
#include "ui/ProcessView.h"
#include "ui/SettingsView.h"
#include "ui/ViewHelpers.h"

#include <glib.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <algorithm>
#include <string>

namespace {

constexpr int kEdgeGap = 4;  // pixels between the popup and the monitor's edges
// How long a lost focus may take to reach another window of ours (milliseconds).
constexpr guint kFocusCheckMilliseconds = 200;

// A host's menu may still hold the pointer for a moment after the click that
// opened us, so an "already grabbed" answer is retried briefly.
constexpr int kGrabAttempts = 10;
constexpr gulong kGrabRetryMicroseconds = 20000;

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

PopupWindow::PopupWindow(SystemInfo& info, Settings& settings) : info(info), settings(settings) {
    tag_widgets_with_interface_language();
    GdkDisplay* display = gdk_display_get_default();
    managed = on_xwayland(display);
    // Where the seat cannot be held, the popup takes the keyboard focus
    // instead, and losing it (another window clicked or activated) closes it.
    closesOnFocusLoss = !seat_grab_is_global(display);
    if (managed) {
        // On XWayland an override-redirect window never gets the keyboard, so
        // Escape and Tab would never reach it. A managed window does; without
        // a frame, kept above the others, out of the task list and the
        // overview (a utility window), at the position it asks for.
        window = unlisted_window(GDK_WINDOW_TYPE_HINT_UTILITY, "Meridot");
        gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
    } else {
        window = gtk_window_new(GTK_WINDOW_POPUP);
        gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_POPUP_MENU);
    }
    // Modal, so that the dialogs it opens (the colour chooser) are modal too and
    // tell it through grab-notify when they come and go. Not the managed window:
    // a modal window without a parent is one the shell lists and focuses like
    // an application's; its dialogs keep the popup open by holding the focus.
    if (!managed) gtk_window_set_modal(GTK_WINDOW(window), TRUE);
    // The window's rounded corners are see-through only in a window with an alpha channel, and only
    // a compositor shows them so; without one, a plain window draws them as black.
    GdkScreen* screen = gtk_widget_get_screen(window);
    GdkVisual* seeThrough = gdk_screen_is_composited(screen) ? gdk_screen_get_rgba_visual(screen) : nullptr;
    if (seeThrough) gtk_widget_set_visual(window, seeThrough);
    if (managed && seeThrough) desktopCatcher = makeDesktopCatcher(screen, seeThrough);
    if (desktopCatcher) {
        g_signal_connect(desktopCatcher, "draw", G_CALLBACK(onCatcherDraw), this);
        g_signal_connect(desktopCatcher, "button-press-event", G_CALLBACK(onCatcherPress), this);
        g_signal_connect(window, "unmap", G_CALLBACK(onUnmap), this);
    }
    gtk_container_set_border_width(GTK_CONTAINER(window), 6);
    gtk_widget_add_events(window, GDK_BUTTON_PRESS_MASK | GDK_KEY_PRESS_MASK);
    g_signal_connect(window, "button-press-event", G_CALLBACK(onButtonPress), this);
    g_signal_connect(window, "key-press-event", G_CALLBACK(onKeyPress), this);
    g_signal_connect(window, "configure-event", G_CALLBACK(onConfigure), this);
    gtk_widget_add_events(window, GDK_FOCUS_CHANGE_MASK);
    g_signal_connect(window, "focus-in-event", G_CALLBACK(onFocusIn), this);
    g_signal_connect(window, "focus-out-event", G_CALLBACK(onFocusOut), this);
    g_signal_connect(window, "map-event", G_CALLBACK(onMap), this);
    // A combo box's menu takes the seat while it is open and lets it go when it
    // closes; the popup then takes it back.
    g_signal_connect(window, "grab-notify", G_CALLBACK(onGrabNotify), this);

    cpuView = std::make_unique<CPUView>(info);
    gpuView = std::make_unique<GPUView>(info);
    allProcessesView = std::make_unique<ProcessView>(info, false);
    myProcessesView = std::make_unique<ProcessView>(info, true);
    helpView = std::make_unique<HelpView>();
    aboutView = std::make_unique<AboutView>();
    settingsView = std::make_unique<SettingsView>(settings, info);
    // The view is the popup's own: it cannot call this after the popup is gone.
    settingsView->onRestart = [this] {
        if (onRestart) onRestart();
    };

    GtkWidget* vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_container_add(GTK_CONTAINER(window), vbox);

    GtkWidget* header = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    const std::string back = L10n::tr("settings.back");
    GtkWidget* backButton = gtk_button_new_with_label(back_label(back, L10n::isRTL()).c_str());
    set_accessible_name(backButton, back);  // the word, without the arrow
    gtk_button_set_relief(GTK_BUTTON(backButton), GTK_RELIEF_NONE);
    g_signal_connect(backButton, "clicked", G_CALLBACK(onBackClicked), this);
    gtk_box_pack_start(GTK_BOX(header), backButton, FALSE, FALSE, 0);
    titleLabel = gtk_label_new(page_title(Page::cpu).c_str());
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_size_new(scaled(11 * PANGO_SCALE)));
    pango_attr_list_insert(attrs, pango_attr_weight_new(static_cast<PangoWeight>(600)));
    gtk_label_set_attributes(GTK_LABEL(titleLabel), attrs);
    pango_attr_list_unref(attrs);
    gtk_widget_set_hexpand(titleLabel, TRUE);
    gtk_label_set_xalign(GTK_LABEL(titleLabel), 1.0F);
    gtk_box_pack_end(GTK_BOX(header), titleLabel, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(vbox), header, FALSE, FALSE, 0);

    gtk_box_pack_start(GTK_BOX(vbox), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 0);

    stack = gtk_stack_new();
    const auto addPage = [this](GtkWidget* root, Page page) {
        gtk_stack_add_named(GTK_STACK(stack), root, std::string(page_name(page)).c_str());
    };
    gtk_stack_set_transition_type(GTK_STACK(stack), GTK_STACK_TRANSITION_TYPE_CROSSFADE);
    gtk_stack_set_transition_duration(GTK_STACK(stack), 100);
    gtk_stack_set_hhomogeneous(GTK_STACK(stack), FALSE);
    gtk_stack_set_vhomogeneous(GTK_STACK(stack), FALSE);
    addPage(cpuView->root, Page::cpu);
    addPage(gpuView->root, Page::gpu);
    addPage(allProcessesView->root, Page::processes);
    addPage(myProcessesView->root, Page::myProcesses);
    addPage(helpView->root, Page::help);
    addPage(aboutView->root, Page::about);
    GtkWidget* settingsPage = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_widget_set_vexpand(scrolled, TRUE);
    gtk_widget_set_size_request(scrolled, -1, 450);
    gtk_container_add(GTK_CONTAINER(scrolled), settingsView->content);
    // Tab scrolls the focused control into view.
    gtk_container_set_focus_vadjustment(GTK_CONTAINER(settingsView->content),
                                        gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled)));
    gtk_box_pack_start(GTK_BOX(settingsPage), scrolled, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(settingsPage), settingsView->buttonBar, FALSE, FALSE, 0);
    addPage(settingsPage, Page::settings);
    gtk_box_pack_start(GTK_BOX(vbox), stack, TRUE, TRUE, 0);

    gtk_box_pack_start(GTK_BOX(vbox), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 0);

    GtkWidget* footer = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    GtkWidget* spacer = gtk_label_new("");
    gtk_widget_set_hexpand(spacer, TRUE);
    gtk_box_pack_start(GTK_BOX(footer), spacer, TRUE, TRUE, 0);
    settingsButton = icon_button("emblem-system-symbolic", GTK_ICON_SIZE_MENU);
    gtk_button_set_relief(GTK_BUTTON(settingsButton), GTK_RELIEF_NONE);
    set_accessible_name(settingsButton, L10n::tr("tab.settings"));
    g_signal_connect(settingsButton, "clicked", G_CALLBACK(onSettingsClicked), this);
    gtk_box_pack_end(GTK_BOX(footer), settingsButton, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(vbox), footer, FALSE, FALSE, 0);

    gtk_widget_show_all(vbox);
}

PopupWindow::~PopupWindow() {
    if (resizeIdleId != 0) g_source_remove(resizeIdleId);
    if (focusCheckId != 0) g_source_remove(focusCheckId);
    gtk_widget_destroy(window);
    if (desktopCatcher) gtk_widget_destroy(desktopCatcher);
    // The views go after their widgets, in reverse order of creation.
    settingsView.reset();
    aboutView.reset();
    helpView.reset();
    myProcessesView.reset();
    allProcessesView.reset();
    gpuView.reset();
    cpuView.reset();
}

void PopupWindow::showTab(Page page, int x, int y) {
    if (page == Page::settings) {
        showSettings(x, y);
        return;
    }
    settingsShown = false;
    showPage(page);
    gtk_label_set_text(GTK_LABEL(titleLabel), page_title(page).c_str());
    width = page_info(page).width;
    height = page_info(page).height;
    positionAndShow(x, y);
    if (page == Page::gpu) info.loadGPUProcesses();
    // The process tables are sampled while a process page is on the screen, not at all behind a closed
    // popup or another page.
    processPageShown(page_shows_processes(page));
    updateViews();
}

void PopupWindow::showSettings(int x, int y) {
    settingsShown = true;
    processPageShown(false);
    width = page_info(Page::settings).width;
    height = page_info(Page::settings).height;
    showPage(Page::settings);
    gtk_label_set_text(GTK_LABEL(titleLabel), page_title(Page::settings).c_str());
    positionAndShow(x, y);
}

void PopupWindow::toggleSettings() {
    settingsShown = !settingsShown;
    processPageShown(false);  // the settings page, or back to the CPU page
    showPage(settingsShown ? Page::settings : Page::cpu);
}

void PopupWindow::showPage(Page page) {
    gtk_stack_set_visible_child_name(GTK_STACK(stack), std::string(page_name(page)).c_str());
}

void PopupWindow::processPageShown(bool shown) {
    if (onProcessPageShown) onProcessPageShown(shown);
}

void PopupWindow::hide() {
    if (pointerGrabbed) {
        GdkDisplay* display = gdk_display_get_default();
        GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
        if (seat) gdk_seat_ungrab(seat);
        pointerGrabbed = false;
    }
    gtk_widget_hide(window);
    processPageShown(false);
}

bool PopupWindow::isVisible() const { return gtk_widget_get_visible(window); }

void PopupWindow::updateViews() {
    if (!isVisible()) return;
    const char* name = gtk_stack_get_visible_child_name(GTK_STACK(stack));
    if (!name) return;
    switch (page_from_name(name)) {
    case Page::cpu: cpuView->update(); break;
    case Page::gpu: gpuView->update(); break;
    case Page::processes: allProcessesView->update(); break;
    case Page::myProcesses: myProcessesView->update(); break;
    case Page::help:
    case Page::about:
    case Page::settings: break;  // nothing on them changes with the figures
    }
}

int PopupWindow::placementLeft(int x, int width, int monitorX, int monitorWidth) {
    int left = x - width / 2;
    if (left + width > monitorX + monitorWidth - kEdgeGap) left = monitorX + monitorWidth - width - kEdgeGap;
    if (left < monitorX + kEdgeGap) left = monitorX + kEdgeGap;
    return left;
}

PopupWindow::Edge PopupWindow::panelEdge(int x, int y, const GdkRectangle& monitor, const GdkRectangle& workArea) {
    if (y < workArea.y) return Edge::top;
    if (y >= workArea.y + workArea.height) return Edge::bottom;
    if (x < workArea.x) return Edge::left;
    if (x >= workArea.x + workArea.width) return Edge::right;
    // Inside the work area (a menu opened from the keyboard, a panel that is
    // taller than its strut): the widest reserved strip; ties go in this order.
    const int top = workArea.y - monitor.y;
    const int bottom = monitor.y + monitor.height - (workArea.y + workArea.height);
    const int left = workArea.x - monitor.x;
    const int right = monitor.x + monitor.width - (workArea.x + workArea.width);
    const int widest = std::max({top, bottom, left, right});
    if (widest > 0) {
        if (top == widest) return Edge::top;
        if (bottom == widest) return Edge::bottom;
        if (left == widest) return Edge::left;
        return Edge::right;
    }
    return 2 * (y - monitor.y) < monitor.height ? Edge::top : Edge::bottom;
}

GdkPoint PopupWindow::placement(int x, int y, int width, int height, const GdkRectangle& monitor,
                                const GdkRectangle& workArea) {
    // The work area's edges, or 4 pixels inside the monitor where no panel
    // reserves that side.
    const int top = std::max(workArea.y, monitor.y + kEdgeGap);
    const int bottom = std::min(workArea.y + workArea.height, monitor.y + monitor.height - kEdgeGap);
    const int left = std::max(workArea.x, monitor.x + kEdgeGap);
    const int right = std::min(workArea.x + workArea.width, monitor.x + monitor.width - kEdgeGap);
    GdkPoint corner{0, 0};
    switch (panelEdge(x, y, monitor, workArea)) {
    case Edge::top:
        corner = {placementLeft(x, width, monitor.x, monitor.width), top};
        break;
    case Edge::bottom:
        corner = {placementLeft(x, width, monitor.x, monitor.width), bottom - height};
        break;
    case Edge::left:
        corner = {left, std::max(std::min(y - height / 2, bottom - height), top)};
        break;
    case Edge::right:
        corner = {right - width, std::max(std::min(y - height / 2, bottom - height), top)};
        break;
    }
    // Wholly on the monitor, whatever the work area said.
    corner.x = std::max(std::min(corner.x, monitor.x + monitor.width - width), monitor.x);
    corner.y = std::max(std::min(corner.y, monitor.y + monitor.height - height), monitor.y);
    return corner;
}

bool PopupWindow::grabSeat() {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkWindow* gdkWindow = gtk_widget_get_window(window);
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

void PopupWindow::positionAndShow(int x, int y) {
    gtk_widget_hide(window);
    gtk_window_resize(GTK_WINDOW(window), width, height > 0 ? height : 1);
    anchorX = x;
    anchorY = y;
    // Placed for the requested size before it maps, so that it does not jump;
    // the real size follows in onConfigure.
    placedWidth = width;
    placedHeight = height > 0 ? height : 1;
    place();
    // Each opening starts with the focus on the first control (the back
    // button), not where an earlier page left it.
    gtk_window_set_focus(GTK_WINDOW(window), nullptr);
    focusSeen = false;
#ifdef GDK_WINDOWING_X11
    if (managed) {
        // Focused when it maps: newer than the user's last click or key.
        gtk_widget_realize(window);
        GdkWindow* gdkWindow = gtk_widget_get_window(window);
        if (gdkWindow && GDK_IS_X11_WINDOW(gdkWindow)) gdk_x11_window_set_user_time(gdkWindow, server_time(gdkWindow));
    }
#endif
    showDesktopCatcher();
    gtk_widget_show_all(window);
    place();
    pointerGrabbed = grabSeat();

    if (resizeIdleId != 0) g_source_remove(resizeIdleId);
    resizeIdleId = g_idle_add(onWidthCheck, this);
}

void PopupWindow::place() {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_monitor_at_point(display, anchorX, anchorY) : nullptr;
    if (!monitor) return;
    if (gtk_widget_get_mapped(window)) gtk_window_get_size(GTK_WINDOW(window), &placedWidth, &placedHeight);
    GdkRectangle geometry;
    GdkRectangle workArea;
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &workArea);
    const GdkPoint corner = placement(anchorX, anchorY, placedWidth, placedHeight, geometry, workArea);
    gtk_window_move(GTK_WINDOW(window), corner.x, corner.y);
}

gboolean PopupWindow::onConfigure(GtkWidget*, GdkEventConfigure* event, void* data) {
    auto* self = static_cast<PopupWindow*>(data);
    // A page that grows after it is shown (long translations) must not reach
    // over the monitor's edge: place it again for the size it really has.
    if (event->width != self->placedWidth || event->height != self->placedHeight) self->place();
    return FALSE;
}

void PopupWindow::onGrabNotify(GtkWidget*, gboolean wasGrabbed, void* data) {
    auto* self = static_cast<PopupWindow*>(data);
    if (!self->isVisible()) return;
    GdkWindow* own = gtk_widget_get_window(self->window);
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

gboolean PopupWindow::onWidthCheck(void* data) {
    auto* self = static_cast<PopupWindow*>(data);
    self->resizeIdleId = 0;
    int currentWidth = 0;
    int currentHeight = 0;
    gtk_window_get_size(GTK_WINDOW(self->window), &currentWidth, &currentHeight);
    if (currentWidth != self->width) gtk_window_resize(GTK_WINDOW(self->window), self->width, currentHeight);
    return G_SOURCE_REMOVE;
}

gboolean PopupWindow::onButtonPress(GtkWidget* widget, GdkEventButton* event, void* data) {
    // Presses reach us with the event window's coordinates, which inside a
    // scrolled page are not the popup's; the screen position is.
    int originX = 0;
    int originY = 0;
    if (GdkWindow* own = gtk_widget_get_window(widget)) gdk_window_get_origin(own, &originX, &originY);
    const double x = event->x_root - originX;
    const double y = event->y_root - originY;
    if (x < 0 || y < 0 || x > gtk_widget_get_allocated_width(widget) ||
        y > gtk_widget_get_allocated_height(widget)) {
        static_cast<PopupWindow*>(data)->hide();
        return TRUE;
    }
    return FALSE;
}

gboolean PopupWindow::onMap(GtkWidget*, GdkEvent*, void* data) {
    auto* self = static_cast<PopupWindow*>(data);
    // A window manager may refuse the focus to a window that only maps; asked
    // once it is on the screen, it gives it.
    if (self->closesOnFocusLoss) {
        GdkWindow* gdkWindow = gtk_widget_get_window(self->window);
        if (gdkWindow) gdk_window_focus(gdkWindow, server_time(gdkWindow));
    }
    return FALSE;
}

gboolean PopupWindow::onFocusIn(GtkWidget*, GdkEventFocus*, void* data) {
    static_cast<PopupWindow*>(data)->focusSeen = true;
    return FALSE;
}

gboolean PopupWindow::onFocusOut(GtkWidget*, GdkEventFocus*, void* data) {
    auto* self = static_cast<PopupWindow*>(data);
    // Only a focus the popup had since it opened can be lost: the window
    // manager's answers to the opening itself may come in any order. Decided a
    // little later: the focus may only be passing to a window of our own (the
    // language box's list, the colour chooser), which tells so once it has it.
    if (self->closesOnFocusLoss && self->focusSeen && self->focusCheckId == 0)
        self->focusCheckId = g_timeout_add(kFocusCheckMilliseconds, onFocusCheck, self);
    return FALSE;
}

gboolean PopupWindow::onFocusCheck(void* data) {
    auto* self = static_cast<PopupWindow*>(data);
    self->focusCheckId = 0;
    if (!self->isVisible() || gtk_window_has_toplevel_focus(GTK_WINDOW(self->window))) return G_SOURCE_REMOVE;
    // A menu or a modal dialog of ours is open over the popup.
    if (gtk_grab_get_current()) return G_SOURCE_REMOVE;
    GList* toplevels = gtk_window_list_toplevels();
    bool ours = false;
    for (GList* l = toplevels; l && !ours; l = l->next)
        ours = l->data != self->window && gtk_window_has_toplevel_focus(GTK_WINDOW(l->data));
    g_list_free(toplevels);
    if (!ours) self->hide();
    return G_SOURCE_REMOVE;
}

gboolean PopupWindow::onKeyPress(GtkWidget*, GdkEventKey* event, void* data) {
    if (event->keyval != GDK_KEY_Escape) return FALSE;
    static_cast<PopupWindow*>(data)->hide();
    return TRUE;
}

GtkWidget* PopupWindow::makeDesktopCatcher(GdkScreen* screen, GdkVisual* seeThrough) {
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

void PopupWindow::showDesktopCatcher() {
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

gboolean PopupWindow::onCatcherDraw(GtkWidget*, cairo_t* cr, void*) {
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    return TRUE;
}

gboolean PopupWindow::onCatcherPress(GtkWidget*, GdkEventButton*, void* data) {
    static_cast<PopupWindow*>(data)->hide();
    return TRUE;
}

void PopupWindow::onUnmap(GtkWidget*, void* data) {
    auto* self = static_cast<PopupWindow*>(data);
    if (self->desktopCatcher) gtk_widget_hide(self->desktopCatcher);
}

void PopupWindow::onBackClicked(GtkButton*, void* data) { static_cast<PopupWindow*>(data)->hide(); }

void PopupWindow::onSettingsClicked(GtkButton*, void* data) { static_cast<PopupWindow*>(data)->toggleSettings(); }
