/*
 * Keeps one window id, the owner of the tray selection, in step with the X server. The constructor
 * makes the atoms, asks for root window events and installs an event filter, then calls check()
 * for the starting state. Later the filter calls check() again when a tray announces itself or the
 * known owner's window is destroyed.
 */
#include "panel/TrayManagerWatch.h"

#include <string>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

TrayManagerWatch::TrayManagerWatch() {
#ifdef GDK_WINDOWING_X11
    GdkDisplay* defaultDisplay = gdk_display_get_default();
    if (!defaultDisplay || !GDK_IS_X11_DISPLAY(defaultDisplay)) return;
    display = defaultDisplay;
    Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(XDefaultScreen(xdisplay));
    selection = XInternAtom(xdisplay, name.c_str(), False);
    manager = XInternAtom(xdisplay, "MANAGER", False);
    // The MANAGER message goes to the root window with StructureNotifyMask.
    GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(display));
    gdk_window_set_events(root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_STRUCTURE_MASK));
    // A null window lets the filter see events of windows GDK did not create, such as the owner's.
    // Removal must pass the same function and data.
    gdk_window_add_filter(nullptr, onEvent, this);
    check();
#endif
}

TrayManagerWatch::~TrayManagerWatch() {
    if (display) gdk_window_remove_filter(nullptr, onEvent, this);
}

void TrayManagerWatch::check() {
#ifdef GDK_WINDOWING_X11
    if (!display) return;
    const bool before = present();
    Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
    // Held so that the owner cannot go between reading it and asking for its DestroyNotify.
    XGrabServer(xdisplay);
    owner = XGetSelectionOwner(xdisplay, selection);
    if (owner != 0) {
        gdk_x11_display_error_trap_push(display);
        // Added to what this connection already asks of that window: the toolkit's tray icon watches its
        // properties.
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(xdisplay, owner, &attributes))
            XSelectInput(xdisplay, owner, attributes.your_event_mask | StructureNotifyMask);
        // The pop waits for the server, so an error from a vanished window is caught here.
        if (gdk_x11_display_error_trap_pop(display) != 0) owner = 0;  // gone in between
    }
    XUngrabServer(xdisplay);
    // The ungrab may sit in the output buffer; until it is sent, other clients stay frozen.
    XFlush(xdisplay);
    // One tray directly replacing another changes `owner` but not present(), so onChanged stays
    // silent.
    if (present() != before && onChanged) onChanged();
#endif
}

GdkFilterReturn TrayManagerWatch::onEvent(GdkXEvent* xevent, GdkEvent*, void* self) {
#ifdef GDK_WINDOWING_X11
    auto* watch = static_cast<TrayManagerWatch*>(self);
    const XEvent* event = static_cast<const XEvent*>(xevent);
    if (event->type == ClientMessage && event->xclient.message_type == watch->manager &&
        static_cast<unsigned long>(event->xclient.data.l[1]) == watch->selection)
        watch->check();
    else if (event->type == DestroyNotify && watch->owner != 0 && event->xdestroywindow.window == watch->owner)
        watch->check();
#else
    (void)xevent;
    (void)self;
#endif
    return GDK_FILTER_CONTINUE;
}
