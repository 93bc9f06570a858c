#pragma once
// Follows the owner of the X server's _NET_SYSTEM_TRAY_S<screen> selection:
// the old-style (XEmbed) tray of a panel (i3bar, tint2, trayer, Budgie) that
// takes icons of other programs. A tray manager announces itself with a
// MANAGER message on the root window when it takes the selection; when it
// goes, its window goes with it.

#include <gdk/gdk.h>

#include <functional>

class TrayManagerWatch {
public:
    std::function<void()> onChanged;  // after `present` changed

    /// Reads the selection's owner at once; without an X display (Wayland) no tray is ever present.
    TrayManagerWatch();
    ~TrayManagerWatch();
    TrayManagerWatch(const TrayManagerWatch&) = delete;
    TrayManagerWatch& operator=(const TrayManagerWatch&) = delete;

    /// Whether a tray manager owns the selection now; false without an X display.
    bool present() const { return owner != 0; }

private:
    static GdkFilterReturn onEvent(GdkXEvent* xevent, GdkEvent* event, void* self);
    /// Reads the owner again and, while there is one, asks the X server to tell when its window goes.
    void check();

    GdkDisplay* display = nullptr;  // an X11 display, else null
    unsigned long selection = 0;    // the atoms _NET_SYSTEM_TRAY_S<n> and MANAGER
    unsigned long manager = 0;
    unsigned long owner = 0;        // the selection owner's window; 0 for none
};
