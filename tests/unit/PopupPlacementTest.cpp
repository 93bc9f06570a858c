// Where the popup opens: against the panel the pointer is on (under a top
// panel, above a bottom one, beside a left or right one), from the monitor's
// geometry and work area, always wholly on the monitor.

#include <gtest/gtest.h>

#include "ui/PopupPlacement.h"

namespace {

// Checks the arithmetic that turns a pointer, a panel or a tray icon into the popup's top left
// corner. Each test runs a table of geometries through one loop, and the row's rule text names the
// case that fails. The horizontal clamp comes first, then whole corners, whose left values mostly
// rest on the same clamp. After that come the test for a point on a panel and the substitute point
// for an unknown one, which is fed back into placement(). The last table starts from an icon's
// rectangle, which the popup must not overlap.
TEST(PopupPlacementTest, LeftEdgeKeepsFourPixelsToTheMonitorEdges) {
    struct Row {
        int x, width, monitorX, monitorWidth, left;
        const char* rule;
    };
    // The left edge is x minus half the width, held between monitorX + 4 and monitorX +
    // monitorWidth - width - 4. For x 1900 that is 1900 - 210 = 1690, cut to 1920 - 420 - 4 =
    // 1496. In the last row the upper bound, 800 - 900 - 4 = -104, lies below the lower one, 4, so
    // the lower bound has to be applied last.
    const Row rows[] = {
        {960, 420, 0, 1920, 750, "centred on the pointer"},
        {1900, 420, 0, 1920, 1496, "pushed in from the right edge"},
        {100, 420, 0, 1920, 4, "pushed in from the left edge"},
        {1706, 420, 0, 1920, 1496, "exactly touching the right gap"},
        {961, 521, 0, 1920, 701, "odd width: half truncated"},
        {2000, 420, 1920, 1280, 1924, "second monitor, left edge"},
        {3190, 520, 1920, 1280, 2676, "second monitor, right edge"},
        {400, 900, 0, 800, 4, "wider than the monitor: the left edge wins"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(PopupPlacement::placementLeft(r.x, r.width, r.monitorX, r.monitorWidth), r.left) << r.rule;
}

TEST(PopupPlacementTest, OpensAgainstThePanelThePointerIsOn) {
    // left and top are the expected corner in the same coordinates as the monitor, so on the
    // second monitor they start at 1920, not at 0.
    struct Row {
        int x, y, width, height;
        GdkRectangle monitor, workArea;
        int left, top;
        const char* rule;
    };
    const GdkRectangle screen{0, 0, 1920, 1080};
    // A panel is described only by what it takes from the work area: here y starts at 27 and the
    // height is 1080 - 27 = 1053.
    const GdkRectangle underTop{0, 27, 1920, 1053};     // a 27-pixel panel at the top
    const GdkRectangle aboveBottom{0, 0, 1920, 1053};   // ... at the bottom
    const GdkRectangle besideLeft{27, 0, 1893, 1080};   // ... on the left
    const GdkRectangle besideRight{0, 0, 1893, 1080};   // ... on the right
    const GdkRectangle second{1920, 0, 1280, 1024};     // a second monitor, right of the first
    // Along the panel the popup is centred on the pointer and keeps the 4 pixel gap; across it, it
    // touches the work area. Above the bottom panel the top is 1053 - 550 = 503; beside the left
    // one it is 1053 - 275 = 778, cut to 1080 - 550 - 4 = 526. A popup that doesn't fit gives up
    // the gap or covers the panel to stay on the monitor: 1080 - 1070 = 10 in the last row.
    const Row rows[] = {
        {1893, 13, 420, 550, screen, underTop, 1496, 27, "top panel: under it, pushed in from the right"},
        {960, 13, 420, 550, screen, underTop, 750, 27, "top panel: centred on the pointer"},
        {1893, 1066, 420, 550, screen, aboveBottom, 1496, 503, "bottom panel: above it"},
        {100, 1066, 420, 600, screen, aboveBottom, 4, 453, "bottom panel, left end"},
        {13, 1053, 420, 550, screen, besideLeft, 27, 526, "left panel: beside it, kept above the monitor's foot"},
        {13, 300, 420, 550, screen, besideLeft, 27, 25, "left panel: centred on the pointer"},
        {13, 100, 420, 550, screen, besideLeft, 27, 4, "left panel near the top: 4 pixels from the edge"},
        {1906, 1053, 520, 550, screen, besideRight, 1373, 526, "right panel: beside it"},
        {960, 600, 420, 550, screen, underTop, 750, 27, "pointer in the work area: the reserved side"},
        {960, 600, 420, 550, screen, aboveBottom, 750, 503, "pointer in the work area, bottom panel"},
        {960, 300, 420, 550, screen, screen, 750, 4, "nothing reserved, upper half: at the top"},
        {1893, 1066, 420, 550, screen, screen, 1496, 526, "nothing reserved, lower half: at the bottom"},
        {3100, 1010, 420, 600, second, {1920, 0, 1280, 996}, 2776, 396, "second monitor, bottom panel"},
        {2000, 10, 420, 550, second, {1920, 28, 1280, 996}, 1924, 28, "second monitor, top panel"},
        {1893, 13, 580, 600, screen, underTop, 1336, 27, "a page grown to 580 pixels stays on the monitor"},
        {1893, 1066, 420, 1200, screen, aboveBottom, 1496, 0, "taller than the monitor: the top edge wins"},
        {400, 13, 900, 550, {0, 0, 800, 600}, {0, 27, 800, 573}, 0, 27, "wider than the monitor: on it, left"},
        {1893, 13, 420, 1070, screen, underTop, 1496, 10, "too tall below the panel: moved up onto the monitor"},
    };
    for (const Row& r : rows) {
        const GdkPoint corner = PopupPlacement::placement(r.x, r.y, r.width, r.height, r.monitor, r.workArea);
        EXPECT_EQ(corner.x, r.left) << r.rule;
        EXPECT_EQ(corner.y, r.top) << r.rule;
    }
}

TEST(PopupPlacementTest, TellsAPointOnAPanelFromOneInTheWorkArea) {
    // onStrip is true only for a point that is on the monitor and outside the work area.
    struct Row {
        int x, y;
        GdkRectangle workArea;
        bool onStrip;
        const char* rule;
    };
    const GdkRectangle screen{0, 0, 1920, 1080};
    // The edges are half open: with a 27-pixel top panel, rows 0 to 26 are the panel and y 27
    // already belongs to the work area. The point at x 2000 is outside the work area too, but also
    // past the monitor's last column, 1919, so it doesn't count.
    const Row rows[] = {
        {1893, 13, {0, 27, 1920, 1053}, true, "on a top panel"},
        {1893, 27, {0, 27, 1920, 1053}, false, "the work area's first row"},
        {960, 600, {0, 27, 1920, 1053}, false, "a menu entry below the panel"},
        {13, 500, {27, 0, 1893, 1080}, true, "on a left panel"},
        {1906, 1066, {0, 0, 1920, 1053}, true, "on a bottom panel"},
        {1893, 13, screen, false, "nothing reserved: no point tells"},
        {2000, 13, {0, 27, 1920, 1053}, false, "off the monitor"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(PopupPlacement::onReservedStrip(r.x, r.y, screen, r.workArea), r.onStrip) << r.rule;
}

TEST(PopupPlacementTest, WithoutThePointOfTheItemOpensAtThePanelsEnd) {
    struct Row {
        GdkRectangle monitor, workArea;
        bool rightToLeft;
        bool found;
        int x, y;        // the point panelEnd() gives
        int left, top;   // where a 420 x 550 popup then opens
        const char* rule;
    };
    const GdkRectangle screen{0, 0, 1920, 1080};
    // The point is the last pixel on the monitor, not one past it: 0 + 1920 - 1 = 1919, or 1920 +
    // 1280 - 1 = 3199 on the second monitor. With two panels the thicker strip decides: 40 at the
    // top against 1080 - (40 + 1013) = 27 at the bottom.
    const Row rows[] = {
        {screen, {0, 27, 1920, 1053}, false, true, 1919, 0, 1496, 27, "top panel: its right end"},
        {screen, {0, 27, 1920, 1053}, true, true, 0, 0, 4, 27, "right to left: its left end"},
        {screen, {0, 0, 1920, 1053}, false, true, 1919, 1079, 1496, 503, "bottom panel: its right end"},
        {screen, {27, 0, 1893, 1080}, false, true, 0, 1079, 27, 526, "left panel: its foot"},
        {screen, {0, 0, 1893, 1080}, false, true, 1919, 1079, 1473, 526, "right panel: its foot"},
        {screen, {0, 40, 1920, 1013}, false, true, 1919, 0, 1496, 40, "a 40-pixel top and a 27-pixel bottom panel: the wider"},
        {{1920, 0, 1280, 1024}, {1920, 28, 1280, 996}, false, true, 3199, 0, 2776, 28, "second monitor"},
        {screen, screen, false, false, -1, -1, 0, 0, "nothing reserved: no end to tell"},
    };
    for (const Row& r : rows) {
        // Preset to a value no found row expects, so the last row also proves that panelEnd()
        // leaves the point alone when it returns false.
        GdkPoint point{-1, -1};
        ASSERT_EQ(PopupPlacement::panelEnd(r.monitor, r.workArea, r.rightToLeft, point), r.found) << r.rule;
        EXPECT_EQ(point.x, r.x) << r.rule;
        EXPECT_EQ(point.y, r.y) << r.rule;
        // Without a point there is nothing to place, so the zeros in that row's left and top are
        // never compared.
        if (!r.found) continue;
        const GdkPoint corner = PopupPlacement::placement(point.x, point.y, 420, 550, r.monitor, r.workArea);
        EXPECT_EQ(corner.x, r.left) << r.rule;
        EXPECT_EQ(corner.y, r.top) << r.rule;
    }
}

TEST(PopupPlacementTest, BesideATrayIconNeverOverIt) {
    struct Row {
        GdkRectangle icon, workArea;
        int width, height;
        int left, top;
        const char* rule;
    };
    const GdkRectangle screen{0, 0, 1280, 800};
    // The top is the lower of the icon's foot and the work area's top: 2 + 17 = 19 with nothing
    // reserved, but 30 where the strut reaches below the icon's foot at 26. Above a bottom icon it
    // is the mirror image: 774 - 550 = 224, or 770 - 550 = 220 with the strut.
    const Row rows[] = {
        {{1261, 2, 17, 17}, screen, 420, 550, 856, 19, "i3bar at the top reserves nothing: under the icon"},
        {{600, 2, 17, 17}, screen, 200, 100, 508, 19, "centred under the icon where it fits"},
        {{1109, 774, 22, 22}, screen, 420, 550, 856, 224, "a bottom tray without a strut: above the icon"},
        {{1109, 774, 22, 22}, {0, 0, 1280, 770}, 420, 550, 856, 220, "tint2's strut: against the work area"},
        {{1000, 4, 22, 22}, {0, 30, 1280, 770}, 420, 550, 801, 30, "a top panel with a strut taller than the icon"},
    };
    for (const Row& r : rows) {
        const GdkPoint corner = PopupPlacement::placementBeside(r.icon, r.width, r.height, screen, r.workArea);
        EXPECT_EQ(corner.x, r.left) << r.rule;
        EXPECT_EQ(corner.y, r.top) << r.rule;
        const GdkRectangle window{corner.x, corner.y, r.width, r.height};
        // Rectangles that merely touch don't intersect: a popup starting at y 19 clears an icon
        // covering rows 2 to 18. The null result pointer is allowed, as only the yes or no
        // matters.
        EXPECT_FALSE(gdk_rectangle_intersect(&window, &r.icon, nullptr)) << r.rule;
    }
}

}  // namespace
