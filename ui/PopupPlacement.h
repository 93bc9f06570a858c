#pragma once
// Where the popup opens: against the panel at the point it was opened from
// (under a top panel, above a bottom one, beside a left or right one), from the
// monitor's geometry and work area, always wholly on the monitor.

#include <gdk/gdk.h>

class PopupPlacement {
public:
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
    /// The top-left corner of a width x height window opened from an item whose rectangle on the screen is
    /// `item` (a tray icon): as placement() from the item's middle where it lies on a reserved strip; where
    /// its panel reserves nothing (i3bar, trayer), under the item when it is in the monitor's upper half and
    /// above it otherwise, never over it.
    static GdkPoint placementBeside(const GdkRectangle& item, int width, int height, const GdkRectangle& monitor,
                                    const GdkRectangle& workArea);
    /// Whether the point (x, y) lies on a strip of the monitor that a panel reserves: on the monitor, outside
    /// the work area. False everywhere on a monitor with nothing reserved, where no point tells.
    static bool onReservedStrip(int x, int y, const GdkRectangle& monitor, const GdkRectangle& workArea);
    /// The point at the end of the panel where its status area lies, for a popup that has no point of the
    /// item to open from: on the widest reserved strip (as panelEdge() chooses it), at its right end (left
    /// with `rightToLeft`) for a top or bottom panel, at its foot for a left or right one. False, leaving
    /// `point` as it was, where nothing is reserved.
    static bool panelEnd(const GdkRectangle& monitor, const GdkRectangle& workArea, bool rightToLeft,
                         GdkPoint& point);
    /// The geometry and work area of the default display's monitor at the screen point (x, y);
    /// false, leaving both as they were, without a display or monitor.
    static bool monitorAt(int x, int y, GdkRectangle& geometry, GdkRectangle& workArea);
};
