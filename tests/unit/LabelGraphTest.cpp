// The graphs of the wide label: their segments from the history, their pixels
// for known histories, and the key that keeps a picture while its columns stay.

#include <cairo.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "MetricsTestSupport.h"
#include "SettingsTestSupport.h"
#include "label/CompactPicture.h"
#include "label/LabelSegments.h"
#include "label/LabelText.h"
#include "label/WidePicture.h"
#include "metrics/SystemInfo.h"
#include "settings/Settings.h"

using settings_test::TempHome;

namespace {

// Marks a point without a figure. It is unequal even to itself, so a test has to ask std::isnan
// and cannot compare with it.
constexpr float gap = std::numeric_limits<float>::quiet_NaN();

struct Argb {
    int a, r, g, b;  // premultiplied, as stored
};

// Reads one pixel as a 32-bit number with alpha in the top byte, then red, green and blue:
// 0x4D4D0000 is alpha 77 and red 77. The flush brings pending drawing into the memory first, and
// rows are found by the stride, which may be wider than the picture. The coordinates must lie
// inside the picture, as nothing checks them.
Argb argbAt(cairo_surface_t* surface, int x, int y) {
    cairo_surface_flush(surface);
    const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    std::uint32_t p;
    std::memcpy(&p, row + 4 * x, 4);
    return {static_cast<int>(p >> 24), static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
            static_cast<int>(p & 0xFF)};
}

// The same reading for tests that only ask whether a pixel is inked and how strongly.
int alphaAt(cairo_surface_t* surface, int x, int y) {
    cairo_surface_flush(surface);
    const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    std::uint32_t p;
    std::memcpy(&p, row + 4 * x, 4);
    return static_cast<int>(p >> 24);
}

// Returns a copy of the bytes, so a picture can still be compared after its renderer has drawn the
// next one.
std::vector<unsigned char> pixels(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    return {data, data + cairo_image_surface_get_stride(surface) * cairo_image_surface_get_height(surface)};
}

// Builds a segment that is a graph and nothing else. The default maximum of 100 suits percentages;
// a second list, for the download, makes it the graph that grows both ways from the middle.
LabelSegment graph(std::vector<float> points, double maximum = 100, std::vector<float> down = {}) {
    return {"", graphMarker, "#FF0000", std::move(points), std::move(down), maximum};
}

// Pixels: 26 rows, the graph in rows 2..23 (22 high, 2 margin as the bars), one column per point.
constexpr int panel = 26;
constexpr int top = 2;
constexpr int bottom = 23;
// 0.3 of 255 is 76.5, rounded up.
constexpr int fillAlpha = 77;  // the area's 30 % cover

}  // namespace

TEST(LabelGraphPicture, KnownHistoriesGiveTheirPixels) {
    struct Case {
        const char* name;
        std::vector<float> points;
        // Probes: column, row, and whether it is inked.
        std::vector<std::array<int, 3>> probes;
    };
    // Forty points each, so forty columns. On the scale of 100 a value of 50 fills 11 of the 22
    // rows, 13 to 23, and a value of 100 fills all of them, 2 to 23.
    std::vector<float> step(40, 0.f), spike(40, 0.f), flat(40, 50.f), gapped(40, 50.f);
    for (int i = 20; i < 40; ++i) step[i] = 100.f;
    // The probes beside this spike stand four columns away, which leaves room for the line's
    // slopes next to it.
    spike[30] = 100.f;
    // Columns 10 to 19 have no figure; the probes lie at 12, 15 and 17, clear of both edges.
    for (int i = 10; i < 20; ++i) gapped[i] = gap;
    const std::vector<Case> cases = {
        {"a step: nothing above the low half, the high half filled to the top",
         step, {{5, 10, 0}, {18, 10, 0}, {5, top, 0}, {25, 10, 1}, {39, 18, 1}, {25, top, 1}}},
        {"a spike: one column reaches the top, its neighbours further off stay low",
         spike, {{30, top, 1}, {30, 12, 1}, {26, 12, 0}, {34, 12, 0}, {26, top, 0}, {34, top, 0}}},
        {"a flat line at half: every column filled up to the middle and empty above it",
         flat, {{0, 20, 1}, {20, 20, 1}, {39, 20, 1}, {0, 6, 0}, {20, 6, 0}, {39, 6, 0}}},
        {"a gap: its columns stay empty from top to bottom",
         gapped, {{12, 20, 0}, {15, 13, 0}, {17, 6, 0}, {5, 20, 1}, {25, 20, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WidePicture picture;
        picture.panelHeight = panel;
        cairo_surface_t* surface = picture.draw({graph(c.points)}, {});
        // Ends the test on another width, since the probes below would then stand for other
        // points.
        ASSERT_EQ(cairo_image_surface_get_width(surface), 40) << "one pixel column per point";
        for (const auto& [x, y, inked] : c.probes)
            EXPECT_EQ(alphaAt(surface, x, y) > 0, inked != 0) << x << "," << y << " alpha " << alphaAt(surface, x, y);
        for (int x = 0; x < 40; ++x) {
            // Rows 1 and 24, just outside the graph, must stay empty whatever the history is.
            EXPECT_EQ(alphaAt(surface, x, 1), 0) << "margin above, column " << x;
            EXPECT_EQ(alphaAt(surface, x, bottom + 1), 0) << "margin below, column " << x;
        }
    }
}

TEST(LabelGraphPicture, TheAreaIsLightAndTheLineFullInTheItemsColour) {
    WidePicture picture;
    picture.panelHeight = panel;
    cairo_surface_t* surface = picture.draw({graph(std::vector<float>(40, 50.f))}, {});
    // Half of 22 rows: the line on row 13 (the boundary of rows 12 and 13), the area below it.
    EXPECT_NEAR(alphaAt(surface, 20, 18), fillAlpha, 2);
    // Row 12 belongs to the line, whose cover is far above the area's 77.
    EXPECT_GT(alphaAt(surface, 20, 12), 150);
    const unsigned char* row = cairo_image_surface_get_data(surface) + 18 * cairo_image_surface_get_stride(surface);
    std::uint32_t p;
    std::memcpy(&p, row + 4 * 20, 4);
    // The stored colour is premultiplied, so pure red at 30 % cover reads about 77 and not 255.
    // Green and blue are 0 at any cover, which is why they can be compared exactly.
    EXPECT_GT((p >> 16) & 0xFF, 60u) << "red";
    EXPECT_EQ((p >> 8) & 0xFF, 0u) << "no green";
    EXPECT_EQ(p & 0xFF, 0u) << "no blue";
}

TEST(LabelGraphPicture, NetworkUpGrowsAboveTheMiddleAndDownBelowIt) {
    // Upload in the newer half only, download in the older half only, on the download's scale.
    std::vector<float> up(40, 0.f), down(40, 0.f);
    // The newest point is the last, so indices 20 to 39 are the right half of the picture.
    for (int i = 20; i < 40; ++i) up[i] = 4000.f;
    for (int i = 0; i < 20; ++i) down[i] = 4000.f;
    WidePicture picture;
    picture.panelHeight = panel;
    // Both directions share the one maximum of 4000, so a full value in either fills its 11 rows.
    cairo_surface_t* surface = picture.draw({graph(up, 4000, down)}, {});
    // Upload rows 2..12 (11), download rows 13..23 (11).
    EXPECT_GT(alphaAt(surface, 30, top), 0) << "full upload reaches the top";
    EXPECT_GT(alphaAt(surface, 30, 8), 0);
    // Each half of the picture is also probed on its idle side, which would catch the two
    // directions being swapped.
    EXPECT_EQ(alphaAt(surface, 30, 20), 0) << "no download in the newer half";
    EXPECT_GT(alphaAt(surface, 5, 20), 0) << "full download reaches down";
    EXPECT_GT(alphaAt(surface, 5, bottom), 0);
    EXPECT_EQ(alphaAt(surface, 5, 6), 0) << "no upload in the older half";
}

TEST(LabelGraphPicture, TheKeyFollowsTheColumnsNotThePointsAndEqualKeysGiveEqualPixels) {
    WidePicture picture;
    picture.panelHeight = panel;
    std::vector<float> first(40, 50.f), close(40, 50.f), moved(40, 50.f);
    close[7] = 51.f;   // 11.22 pixels: still 11
    moved[7] = 60.f;   // 13.2 pixels: one column changes
    const std::string key = picture.key({graph(first)}, {});
    // The key holds heights in whole pixels, so a change below one pixel costs no new drawing.
    EXPECT_EQ(picture.key({graph(close)}, {}), key);
    EXPECT_NE(picture.key({graph(moved)}, {}), key);
    std::vector<float> gapped = first;
    gapped[7] = gap;
    EXPECT_NE(picture.key({graph(gapped)}, {}), key) << "a gap is no column of height 0 either";
    std::vector<float> zero = first;
    zero[7] = 0.f;
    // A gap and a zero must differ in the key as well, or the picture of one would be kept for the
    // other.
    EXPECT_NE(picture.key({graph(gapped)}, {}), picture.key({graph(zero)}, {}));

    const std::vector<unsigned char> drawn = pixels(picture.draw({graph(first)}, {}));
    EXPECT_EQ(pixels(picture.draw({graph(close)}, {})), drawn) << "the key's promise: the same pixels";
    // The other side of the promise: here the key changed, and the pixels really are different.
    EXPECT_NE(pixels(picture.draw({graph(moved)}, {})), drawn);
}

TEST(LabelGraphPicture, GraphsSitBesideTextWithoutMovingIt) {
    WidePicture alone, beside;
    alone.panelHeight = beside.panelHeight = panel;
    // The width of the text alone. Next to a graph of 30 points the whole grows by 8 pixels of
    // space and one pixel for each point.
    const int textWidth = alone.measure({{"CPU:", "37%", "#FF6EB4"}}, 0);
    EXPECT_EQ(beside.measure({{"CPU:", "37%", "#FF6EB4"}, graph(std::vector<float>(30, 10.f))}, 0),
              textWidth + 8 + 30);
}

// The graph segments from the settings and the history.
class GraphSegments : public ::testing::Test {
protected:
    // The memory graph takes this total as its maximum. The items are emptied so that a test shows
    // just those it lists.
    GraphSegments() {
        info.memory.total = 16ull << 30;
        settings.items.clear();
    }
    // One tick of the history with these figures; NaN leaves the figure a gap.
    void tick(double cpu, double up = 0, double down = 0, double memory = 0) {
        // Opens the tick that the figures below are stored in, so it has to come first. The second
        // argument is the wall clock in seconds: the first tick at 1000000 ms becomes 1700001000.
        info.history.beginTick(nowMs, 1700000000 + nowMs / 1000);
        nowMs += 2000;
        // Left unset for NaN, so the history itself makes the gap; the other three figures are
        // stored in every tick.
        if (!std::isnan(cpu)) info.history.set(HistoryFigure::CpuTotal, cpu);
        info.history.set(HistoryFigure::NetworkUp, up);
        info.history.set(HistoryFigure::NetworkDown, down);
        info.history.set(HistoryFigure::MemoryUsed, memory);
    }
    // The key for the history as it stands. Two equal keys mean that the picture already drawn can
    // stay.
    std::string wideKey() { return picture.key(label_segments(settings, info), info.cores); }

    // Members are built in this order and destroyed in reverse, so the test's home and root are in
    // place before the settings and figures exist and outlast them.
    TempHome home;
    metrics_test::RootGuard root{metrics_test::fixture("ht16-coretemp")};
    Settings settings;
    SystemInfo info;
    WidePicture picture;
    std::int64_t nowMs = 1000000;
};

TEST_F(GraphSegments, TheNewestPointsThatFitTheWidthOnTheirScales) {
    settings.graphWidth = 20;
    settings.items = {{MenuBarItemType::cpuGraph, true},
                      {MenuBarItemType::networkGraph, true},
                      {MenuBarItemType::memoryGraph, true}};
    // With the tick after the loop this makes 31, numbered 0 to 30, of which a width of 20 shows
    // 11 to 30. So points[0] is 11, points[18] is 29 and points[19] is the gap.
    for (int i = 0; i < 30; ++i) tick(i, 100.0 * i, 10.0 * i, 1e9);
    tick(gap, 300, 5000, 2e9);
    const std::vector<LabelSegment> segments = label_segments(settings, info);
    ASSERT_EQ(segments.size(), 3u);
    for (const LabelSegment& s : segments) {
        EXPECT_EQ(s.value, graphMarker);
        EXPECT_EQ(s.points.size(), 20u);
    }
    EXPECT_EQ(segments[0].color, "#FF6EB4");
    EXPECT_EQ(segments[0].maximum, 100);
    EXPECT_EQ(segments[0].points[0], 11.f) << "the oldest shown is 20 ticks back";
    EXPECT_EQ(segments[0].points[18], 29.f);
    EXPECT_TRUE(std::isnan(segments[0].points[19])) << "a missed figure is a gap, not a zero";
    EXPECT_TRUE(segments[0].down.empty());

    EXPECT_EQ(segments[1].color, "#4090FF");
    ASSERT_EQ(segments[1].down.size(), 20u);
    // The newest tick is at the end of both lists, so the same index means the same moment in
    // each.
    EXPECT_EQ(segments[1].points[19], 300.f);
    EXPECT_EQ(segments[1].down[19], 5000.f);
    EXPECT_EQ(segments[1].maximum, 5000) << "the larger recent highest of up (2900) and down";

    EXPECT_EQ(segments[2].color, "#40E0E0");
    EXPECT_EQ(segments[2].maximum, static_cast<double>(info.memory.total)) << "memory on the scale of all of it";
    EXPECT_EQ(segments[2].points[19], 2e9f);

    EXPECT_EQ(label_text(segments), "") << "hosts that show text alone show no graph";

    // An idle link keeps a floor under its scale; a ring shorter than the width leaves the oldest columns empty.
    settings.graphWidth = 200;
    // After 300 quiet ticks the 5000 from above no longer counts. The highest recent figure is 20,
    // and the scale stops at its floor of 1024.
    for (int i = 0; i < 300; ++i) tick(5, 10, 20);
    const LabelSegment net = label_segments(settings, info)[1];
    EXPECT_EQ(net.maximum, 1024);
    EXPECT_EQ(net.points.size(), 200u);
}

TEST_F(GraphSegments, AFlatGraphKeepsItsPictureAndOneMovedColumnMakesANewOne) {
    settings.items = {{MenuBarItemType::cpuGraph, true}, {MenuBarItemType::networkGraph, true}};
    picture.panelHeight = panel;
    // Enough equal ticks to fill every column shown, so that a further equal tick changes nothing.
    for (int i = 0; i < 60; ++i) tick(50, 2000, 2000);
    const std::string flat = wideKey();
    // 50.3 % of 22 rows is 11.07 and 50 % is 11, the same column in whole pixels.
    tick(50.3, 2000, 2000);  // the graph moves on by a tick, every column as it was
    EXPECT_EQ(wideKey(), flat);
    // 80 % is 17.6 rows, well clear of the 11 before.
    tick(80, 2000, 2000);  // the newest column rises
    EXPECT_NE(wideKey(), flat);

    for (int i = 0; i < 60; ++i) tick(50, 2000, 2000);
    // Sixty flat ticks have pushed the 80 out of view. The old key comes back, so it carries
    // neither the time nor the number of ticks.
    EXPECT_EQ(wideKey(), flat);
    // On the new scale the older 2000 is 2000 / 2100 of 11 rows, about 10.5, so the columns
    // already drawn change as well.
    tick(50, 2000, 2100);  // a new network maximum rescales it
    EXPECT_NE(wideKey(), flat);
}

TEST(SquareGraphPicture, TheSquareShowsTheCpuGraphInPlaceOfTheBars) {
    // 22 pixels: the graph under the digits' 12 rows, in rows 13..21, the newest point at the right edge.
    SquareFigures figures;
    figures.digits = "37";
    figures.cpuGraphColor = "#FF0000";
    // Starts with gaps throughout and then fills just the newest 22 points, the ones a square of
    // 22 pixels can show.
    figures.cpuGraph.assign(CompactPicture::maxGraphPoints, gap);
    for (std::size_t i = figures.cpuGraph.size() - 22; i < figures.cpuGraph.size(); ++i) figures.cpuGraph[i] = 0.f;
    // The newest 11 points are busy, which makes columns 11 to 21 full and leaves 0 to 10 idle.
    for (std::size_t i = figures.cpuGraph.size() - 11; i < figures.cpuGraph.size(); ++i) figures.cpuGraph[i] = 100.f;
    // The point 16 from the end falls on column 22 - 16 = 6, inside the idle half.
    figures.cpuGraph[figures.cpuGraph.size() - 16] = gap;
    CompactPicture picture;
    cairo_surface_t* surface = picture.draw(figures, 22);
    EXPECT_EQ(picture.geometry().bars.y, 13);
    EXPECT_EQ(picture.geometry().bars.width, 22) << "one column per point, the newest that fit";
    auto graphInk = [&](int x, int y) {
        const Argb p = argbAt(surface, x, y);
        // Grey has about as much red as green, so a clear excess of red tells the graph from the
        // track behind it.
        return p.r > p.g + 40;  // the graph's red over the grey track
    };
    for (int x : {14, 17, 21}) {
        EXPECT_TRUE(graphInk(x, 14)) << "the busy half reaches the top, column " << x;
        EXPECT_TRUE(graphInk(x, 20)) << x;
    }
    for (int x : {1, 3, 8}) EXPECT_FALSE(graphInk(x, 16)) << "the idle half stays at the bottom, column " << x;
    for (int y = 13; y < 22; ++y) {
        EXPECT_FALSE(graphInk(6, y)) << "a gap stays empty, row " << y;
        EXPECT_GT(argbAt(surface, 6, y).a, 0) << "the track still marks the area";
    }

    // The key follows the columns: a point off by less than a pixel keeps it, one pixel more does not.
    const std::string key = CompactPicture::key(figures, 22);
    SquareFigures close = figures, moved = figures;
    // Of 9 rows, 99 % is 8.91 and still counts as 9, while 50 % is 4.5 and lowers the newest
    // column.
    close.cpuGraph.back() = 99.f;
    moved.cpuGraph.back() = 50.f;
    EXPECT_EQ(CompactPicture::key(close, 22), key);
    EXPECT_NE(CompactPicture::key(moved, 22), key);
}

TEST_F(GraphSegments, TheSquareTakesTheGraphOnlyWhereTheUserChoseIt) {
    info.cores = {{0, 30, 0}, {1, 60, 0}};
    // Five ticks are far fewer than the graph can hold, yet the list below must have its full
    // length with the newest point last.
    for (int i = 0; i < 5; ++i) tick(40);
    settings.items = {{MenuBarItemType::cpuBars, true}, {MenuBarItemType::cpuPercent, true}};
    // The choice between bars and graph must not depend on whether the host shows text beside the
    // square.
    for (bool textShown : {false, true}) {
        SCOPED_TRACE(textShown);
        settings.squareCpuGraph = false;
        SquareFigures bars = square_figures(settings, info, textShown, {0, 0, 0});
        EXPECT_EQ(bars.cores.size(), 2u);
        EXPECT_TRUE(bars.cpuGraph.empty());
        settings.squareCpuGraph = true;
        SquareFigures graphed = square_figures(settings, info, textShown, {0, 0, 0});
        // The square gets either the cores or the graph, never both, as they share one area.
        EXPECT_TRUE(graphed.cores.empty());
        ASSERT_EQ(graphed.cpuGraph.size(), CompactPicture::maxGraphPoints);
        EXPECT_EQ(graphed.cpuGraph.back(), 40.f);
        EXPECT_EQ(graphed.cpuGraphColor, "#FF6EB4");
        // Swapping the bars for the graph leaves the digits above them alone.
        EXPECT_EQ(graphed.digits, bars.digits);
    }
}
