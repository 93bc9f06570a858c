#include "draw/AreaGraph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr float G = std::numeric_limits<float>::quiet_NaN();
const Rgb kBlue{0.0, 0.0, 1.0};
const Rgb kRed{1.0, 0.0, 0.0};

// What a probed pixel must show: nothing, the light fill under the line, or the line itself.
enum class Ink { Empty, Fill, Line };

struct Probe {
    int x, y;
    Ink ink;
};

// A 100 × 40 transparent picture, so that a pixel's alpha tells what was drawn there; ten points give
// ten slots of 10 pixels, the point of slot i drawn at x = 10 i + 5.
class Picture {
public:
    Picture() : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 40)), cr(cairo_create(surface)) {}
    ~Picture() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    std::uint32_t pixel(int x, int y) {
        cairo_surface_flush(surface);
        const auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        return reinterpret_cast<const std::uint32_t*>(row)[x];
    }
    Ink ink(int x, int y) {
        const std::uint32_t alpha = pixel(x, y) >> 24;
        if (alpha == 0) return Ink::Empty;
        return alpha > 200 ? Ink::Line : Ink::Fill;
    }
    // Checks each probe; on a failure the picture is written beside the test output for a look.
    void expect(const std::vector<Probe>& probes, const std::string& name) {
        bool ok = true;
        for (const Probe& p : probes) {
            const Ink got = ink(p.x, p.y);
            EXPECT_EQ(static_cast<int>(got), static_cast<int>(p.ink)) << name << " at " << p.x << "," << p.y;
            ok = ok && got == p.ink;
        }
        if (!ok) {
            const auto out = std::filesystem::temp_directory_path() / ("meridot-graph-" + name + "-out.png");
            cairo_surface_write_to_png(surface, out.c_str());
            ADD_FAILURE() << "picture written to " << out;
        }
    }

    cairo_surface_t* surface;
    cairo_t* cr;
};

GraphSeries whole(const std::vector<float>& points) { return {points, {}}; }

}  // namespace

TEST(AreaGraph, KnownHistoriesDrawTheirShapeWithGapsLeftEmpty) {
    struct Case {
        const char* name;
        std::vector<float> points;  // oldest first, on a 0–100 scale
        GraphGrowth growth;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"flat", {50, 50, 50, 50, 50, 50, 50, 50, 50, 50}, GraphGrowth::Up,
         {{5, 20, Ink::Line}, {50, 20, Ink::Line}, {95, 20, Ink::Line},  // level at half height edge to edge
          {50, 30, Ink::Fill}, {0, 38, Ink::Fill}, {99, 38, Ink::Fill},  // filled below it
          {50, 10, Ink::Empty}, {50, 0, Ink::Empty}}},                    // nothing above it
        {"step", {0, 0, 0, 0, 0, 100, 100, 100, 100, 100}, GraphGrowth::Up,
         {{20, 20, Ink::Empty}, {20, 30, Ink::Empty},  // idle: nothing but the base line
          {75, 0, Ink::Line}, {75, 20, Ink::Fill}, {95, 35, Ink::Fill},  // busy: full height
          {50, 20, Ink::Fill}, {50, 5, Ink::Empty}}},  // the rise between the two slot centres
        {"spike", {0, 0, 0, 0, 0, 100, 0, 0, 0, 0}, GraphGrowth::Up,
         {{55, 1, Ink::Line}, {55, 20, Ink::Fill},  // one point reaches the top
          {25, 20, Ink::Empty}, {85, 20, Ink::Empty}, {40, 10, Ink::Empty}, {70, 10, Ink::Empty}}},
        {"gap", {50, 50, 50, G, 50, 50, 50, 50, G, G}, GraphGrowth::Up,
         {{15, 30, Ink::Fill}, {25, 20, Ink::Line},                       // before the gap
          {35, 20, Ink::Empty}, {35, 30, Ink::Empty}, {35, 39, Ink::Empty},  // the gap: no zero, no bridge
          {45, 20, Ink::Line}, {75, 30, Ink::Fill},                       // after it
          {90, 30, Ink::Empty}, {95, 20, Ink::Empty}}},                   // the newest two never sampled
        {"lone point between gaps", {G, G, G, G, 80, G, G, G, G, G}, GraphGrowth::Up,
         {{45, 30, Ink::Fill}, {35, 30, Ink::Empty}, {55, 30, Ink::Empty}}},
        {"only gaps", {G, G, G, G, G, G, G, G, G, G}, GraphGrowth::Up,
         {{5, 39, Ink::Empty}, {50, 20, Ink::Empty}, {95, 39, Ink::Empty}}},
        {"above the scale is clamped", {250, 250, 250, 250, 250, 250, 250, 250, 250, 250}, GraphGrowth::Up,
         {{50, 0, Ink::Line}, {50, 20, Ink::Fill}}},
        {"down from the top", {50, 50, 50, 50, 50, 50, 50, 50, 50, 50}, GraphGrowth::Down,
         {{50, 10, Ink::Fill}, {50, 19, Ink::Line}, {50, 30, Ink::Empty}}},
    };
    for (const Case& c : cases) {
        Picture picture;
        paint_area_graph(picture.cr, {0, 0, 100, 40}, whole(c.points), 100, kBlue, c.growth);
        picture.expect(c.probes, c.name);
    }
}

TEST(AreaGraph, TheLineIsTheColourGivenAndTheSeriesMayWrap) {
    const std::vector<float> older = {50, 50, 50, 50, 50};
    const std::vector<float> newer = {G, G, G, G, G};
    Picture picture;
    paint_area_graph(picture.cr, {0, 0, 100, 40}, {older, newer}, 100, kRed);
    const std::uint32_t line = picture.pixel(25, 20);  // premultiplied: red as strong as the ink, no green or blue
    EXPECT_EQ(line & 0xFFFFu, 0u);
    EXPECT_EQ((line >> 16) & 0xFFu, line >> 24);
    EXPECT_GT(line >> 24, 200u);
    picture.expect({{25, 30, Ink::Fill}, {75, 30, Ink::Empty}}, "wrapped");
}

TEST(AreaGraph, DrawsOnlyInsideItsRectangle) {
    const std::vector<float> flat(10, 100);
    Picture picture;
    paint_area_graph(picture.cr, {20, 10, 60, 20}, whole(flat), 100, kBlue);
    picture.expect({{50, 20, Ink::Fill}, {10, 20, Ink::Empty}, {90, 20, Ink::Empty}, {50, 5, Ink::Empty},
                    {50, 35, Ink::Empty}},
                   "inset");
}

TEST(NetworkGraph, UploadUpAndDownloadDownFromTheMiddleOnTheirCommonRecentMaximum) {
    struct Case {
        const char* name;
        std::vector<float> up, down;
        double floor;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"download half the upload", std::vector<float>(10, 2000), std::vector<float>(10, 1000), 1,
         {{50, 2, Ink::Fill}, {50, 15, Ink::Fill},                        // upload fills its half
          {50, 25, Ink::Fill}, {50, 29, Ink::Line}, {50, 35, Ink::Empty}}},  // download half of its half
        {"the scale follows the larger of the two", std::vector<float>(10, 100), std::vector<float>(10, 400), 1,
         {{50, 38, Ink::Fill}, {50, 16, Ink::Fill}, {50, 10, Ink::Empty}}},
        {"a quiet line stays low under the floor", std::vector<float>(10, 10), std::vector<float>(10, 10), 1000,
         {{50, 10, Ink::Empty}, {50, 30, Ink::Empty}}},
        {"a gap in one leaves the other", {5, 5, 5, 5, 5, G, 5, 5, 5, 5}, std::vector<float>(10, 5), 1,
         {{55, 10, Ink::Empty}, {55, 30, Ink::Fill}, {25, 10, Ink::Fill}}},
    };
    for (const Case& c : cases) {
        Picture picture;
        paint_network_graph(picture.cr, {0, 0, 100, 40}, whole(c.up), whole(c.down), c.floor, kBlue, kRed);
        picture.expect(c.probes, c.name);
    }
}

TEST(GraphGeometry, MaximumSkipsGapsAndSlotsMapThePointer) {
    const std::vector<float> points = {3, G, 9, 4};
    EXPECT_EQ(graph_maximum(whole(points), 1), 9);
    EXPECT_EQ(graph_maximum(whole(points), 20), 20) << "the floor";
    EXPECT_EQ(graph_maximum(whole({G, G}), 5), 5) << "nothing sampled";

    struct Case {
        double x, width;
        std::size_t count, slot;
    };
    const Case cases[] = {
        {0, 100, 10, 0}, {9.9, 100, 10, 0}, {10, 100, 10, 1}, {99.9, 100, 10, 9},
        {100, 100, 10, 10},  // past the right edge: none
        {-1, 100, 10, 10},   // left of it: none
        {5, 100, 0, 0},      // no points
        {5, 0, 10, 10},      // no width
        {150, 300, 300, 150},
    };
    for (const Case& c : cases) EXPECT_EQ(graph_slot_at(c.x, c.width, c.count), c.slot) << c.x << " of " << c.width;
}
