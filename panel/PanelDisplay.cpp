/*
 * Estimates the panel's height from the strip kept out of the work area on the primary, or else
 * the first, monitor, and reads that monitor's scale; without a monitor the results are 26 and 1.
 */
#include "panel/PanelDisplay.h"

#include <algorithm>

namespace {

constexpr int fallbackPanelHeight = 26;

}  // namespace

// The top edge wins. With geometry from 0 to 1080 and a work area from 0 to 1040, top is 0 and
// bottom gives 40; gaps outside 1 to 79 on both edges give 26.
int panel_height_from(const GdkRectangle& geometry, const GdkRectangle& workarea) {
    const int top = workarea.y - geometry.y;
    if (top >= 1 && top <= 79) return top;
    const int bottom = (geometry.y + geometry.height) - (workarea.y + workarea.height);
    if (bottom >= 1 && bottom <= 79) return bottom;
    return fallbackPanelHeight;
}

GdkMonitor* primary_monitor() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return nullptr;
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    return monitor ? monitor : gdk_display_get_monitor(display, 0);
}

int panel_height_of_display() {
    GdkMonitor* monitor = primary_monitor();
    if (!monitor) return fallbackPanelHeight;
    GdkRectangle geometry{}, workarea{};
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &workarea);
    return panel_height_from(geometry, workarea);
}

int display_scale_factor() {
    GdkMonitor* monitor = primary_monitor();
    return monitor ? std::max(1, gdk_monitor_get_scale_factor(monitor)) : 1;
}
