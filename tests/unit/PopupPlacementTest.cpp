// Where the popup opens: centred on the pointer, 4 pixels inside the monitor,
// at the top of the work area.

#include <gtest/gtest.h>

#include "ui/PopupWindow.h"

namespace {

TEST(PopupPlacementTest, LeftEdgeKeepsFourPixelsToTheMonitorEdges) {
    struct Row {
        int x, width, monitorX, monitorWidth, left;
        const char* rule;
    };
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
        EXPECT_EQ(PopupWindow::placementLeft(r.x, r.width, r.monitorX, r.monitorWidth), r.left) << r.rule;
}

TEST(PopupPlacementTest, TopIsTheWorkAreaOrFourPixelsBelowTheMonitorTop) {
    EXPECT_EQ(PopupWindow::placementTop(0, 32), 32) << "below a top panel";
    EXPECT_EQ(PopupWindow::placementTop(0, 0), 4) << "no panel above";
    EXPECT_EQ(PopupWindow::placementTop(0, 3), 4) << "a work area closer than the gap";
    EXPECT_EQ(PopupWindow::placementTop(0, 4), 4);
    EXPECT_EQ(PopupWindow::placementTop(1080, 1080), 1084) << "a monitor below another";
    EXPECT_EQ(PopupWindow::placementTop(1080, 1110), 1110);
}

}  // namespace
