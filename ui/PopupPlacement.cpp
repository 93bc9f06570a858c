/*
 * Works out where a window goes using integer arithmetic on rectangles; only monitorAt() asks GDK
 * for anything. panelEdge() makes the central choice of a side: placement() turns that side into a
 * clamped corner, and panelEnd() turns it into a point on the strip. placementBeside() also ends
 * in placement(), but first shrinks the work area when the item's middle lies on no reserved
 * strip. Points and rectangles share one screen coordinate system, so a monitor's own x and y need
 * not be zero.
 */
#include "ui/PopupPlacement.h"

#include <algorithm>

namespace {

constexpr int kEdgeGap = 4;  // pixels between the popup and the monitor's edges

}  // namespace

int PopupPlacement::placementLeft(int x, int width, int monitorX, int monitorWidth) {
    int left = x - width / 2;
    // With x 1900 and width 420 on a monitor from 0 to 1920, left starts at 1690, the window would
    // end at 2110, and left becomes 1496.
    if (left + width > monitorX + monitorWidth - kEdgeGap) left = monitorX + monitorWidth - width - kEdgeGap;
    // Must stay after the right-hand limit, which pushes the left edge of a too wide window off
    // the monitor.
    if (left < monitorX + kEdgeGap) left = monitorX + kEdgeGap;
    return left;
}

PopupPlacement::Edge PopupPlacement::panelEdge(int x, int y, const GdkRectangle& monitor,
                                               const GdkRectangle& workArea) {
    // Top and bottom are tested before left and right, so a point in a corner where two strips
    // meet goes to the top or bottom panel.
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
    // A difference is zero or negative where the work area reaches or passes the monitor's edge,
    // so only a positive maximum means a strip.
    const int widest = std::max({top, bottom, left, right});
    if (widest > 0) {
        if (top == widest) return Edge::top;
        if (bottom == widest) return Edge::bottom;
        if (left == widest) return Edge::left;
        return Edge::right;
    }
    // Doubling avoids rounding an odd height; the exact middle, such as 540 of 1080, counts as
    // bottom.
    return 2 * (y - monitor.y) < monitor.height ? Edge::top : Edge::bottom;
}

GdkPoint PopupPlacement::placement(int x, int y, int width, int height, const GdkRectangle& monitor,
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
        // With top 4, bottom 1076, y 1000 and height 500, the centred 750 is cut to 576. The max
        // is applied last, so a window taller than the area starts at its top.
        corner = {left, std::max(std::min(y - height / 2, bottom - height), top)};
        break;
    case Edge::right:
        corner = {right - width, std::max(std::min(y - height / 2, bottom - height), top)};
        break;
    }
    // Wholly on the monitor, whatever the work area said.
    corner.x = std::max(std::min(corner.x, monitor.x + monitor.width - width), monitor.x);
    // A window of height 1060 above a bottom edge of 1040 arrives here at -20 and is moved to 0,
    // overlapping the panel rather than leaving the monitor.
    corner.y = std::max(std::min(corner.y, monitor.y + monitor.height - height), monitor.y);
    return corner;
}

GdkPoint PopupPlacement::placementBeside(const GdkRectangle& item, int width, int height,
                                        const GdkRectangle& monitor, const GdkRectangle& workArea) {
    const int x = item.x + item.width / 2;
    const int y = item.y + item.height / 2;
    if (onReservedStrip(x, y, monitor, workArea)) return placement(x, y, width, height, monitor, workArea);
    // The item's panel counts as reserved up to the item's far edge, so that the window opens beside it.
    GdkRectangle area = workArea;
    if (2 * (y - monitor.y) < monitor.height) {
        // For an item at y 0 with height 24, the area now starts at 24; the middle, 12, lies above
        // it, so panelEdge() answers top and the window opens at 24.
        const int top = std::max(area.y, item.y + item.height);
        area.height = std::max(0, area.y + area.height - top);
        area.y = top;
    } else {
        // Only the height shrinks here: the area ends at the item's top, which puts the item's
        // middle below it and makes panelEdge() answer bottom.
        area.height = std::max(0, std::min(area.y + area.height, item.y) - area.y);
    }
    return placement(x, y, width, height, monitor, area);
}

bool PopupPlacement::onReservedStrip(int x, int y, const GdkRectangle& monitor, const GdkRectangle& workArea) {
    const bool onMonitor =
        x >= monitor.x && x < monitor.x + monitor.width && y >= monitor.y && y < monitor.y + monitor.height;
    const bool inWorkArea = x >= workArea.x && x < workArea.x + workArea.width && y >= workArea.y &&
                            y < workArea.y + workArea.height;
    return onMonitor && !inWorkArea;
}

bool PopupPlacement::panelEnd(const GdkRectangle& monitor, const GdkRectangle& workArea, bool rightToLeft,
                              GdkPoint& point) {
    const bool reserved = workArea.x > monitor.x || workArea.y > monitor.y ||
                          workArea.x + workArea.width < monitor.x + monitor.width ||
                          workArea.y + workArea.height < monitor.y + monitor.height;
    // Without this return, panelEdge() would still name top or bottom for a monitor that has no
    // strip.
    if (!reserved) return false;
    // The last pixel inside: monitor ranges exclude their end, so x + width would already belong
    // to a neighbouring monitor.
    const int right = monitor.x + monitor.width - 1;
    const int foot = monitor.y + monitor.height - 1;
    // panelEdge() of a point in the middle of the work area is the widest reserved side.
    const int midX = workArea.x + workArea.width / 2;
    const int midY = workArea.y + workArea.height / 2;
    switch (panelEdge(midX, midY, monitor, workArea)) {
    case Edge::top: point = {rightToLeft ? monitor.x : right, monitor.y}; break;
    case Edge::bottom: point = {rightToLeft ? monitor.x : right, foot}; break;
    case Edge::left: point = {monitor.x, foot}; break;
    case Edge::right: point = {right, foot}; break;
    }
    return true;
}

bool PopupPlacement::monitorAt(int x, int y, GdkRectangle& geometry, GdkRectangle& workArea) {
    GdkDisplay* display = gdk_display_get_default();
    // GDK answers with a nearby monitor when the point is on none, and keeps ownership of it, so
    // nothing is released here.
    GdkMonitor* monitor = display ? gdk_display_get_monitor_at_point(display, x, y) : nullptr;
    if (!monitor) return false;
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &workArea);
    return true;
}
