#pragma once
// The display the panel sits on: its primary monitor, the panel's thickness
// from the monitor's work area, and the monitor's scale.

#include <gdk/gdk.h>

/// Panel thickness in pixels from the monitor's geometry and work area: the top strip, else the bottom one,
/// when it is 1 to 79 pixels; else 26.
int panel_height_from(const GdkRectangle& geometry, const GdkRectangle& workarea);
/// The default display's primary monitor, else its first; null without a display.
GdkMonitor* primary_monitor();
/// panel_height_from for the default display's primary monitor (or monitor 0); 26 without one.
int panel_height_of_display();
/// The device pixels per logical pixel of the default display's primary monitor (or monitor 0); 1 without one.
int display_scale_factor();
