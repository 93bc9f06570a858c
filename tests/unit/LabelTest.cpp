/*
 * Checks the panel label from its geometry to its files. One group of tests measures and draws
 * segments, then reads the cairo surface back pixel by pixel; another round-trips that surface
 * through the PNG encoder and publishes bytes under alternating names; a third turns settings and
 * system figures into segments and checks their text, colour and order. The drawing tests depend
 * on call order, because a renderer remembers slot widths from one measure or draw to the next, so
 * a wide value is often measured first on purpose. Tests that need no such memory build a fresh
 * renderer.
 */
#include "label/WidePicture.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "MetricsTestSupport.h"
#include "SettingsTestSupport.h"
#include "label/LabelPublisher.h"
#include "label/LabelSegments.h"
#include "label/PanelLabel.h"
#include "label/ReadableColours.h"
#include "label/PngEncoder.h"
#include "metrics/SystemInfo.h"
#include "panel/PanelDisplay.h"
#include "settings/Settings.h"

using Segment = LabelSegment;
using settings_test::readFile;
using settings_test::TempHome;

namespace {

// The channels are ints rather than bytes so that tolerances and differences can be computed
// without wrapping round at 0 or 255.
struct Pixel {
    int r, g, b, a;  // straight (not premultiplied) 0..255
};

// Undoes cairo's premultiplication, rounding to the nearest value: a stored channel of 39 under
// alpha 77 gives (39 * 255 + 38) / 77 = 129. The surface must hold 32-bit ARGB pixels, and x and y
// must lie inside it, since neither is checked.
Pixel pixelAt(cairo_surface_t* surface, int x, int y) {
    // Cairo may still hold drawing back; without the flush the bytes read directly below could be
    // out of date.
    cairo_surface_flush(surface);
    const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    std::uint32_t p;
    // The pixel is a 32-bit word in the machine's own byte order, so it is copied whole and taken
    // apart with shifts; picking single bytes would tie the code to one byte order.
    std::memcpy(&p, row + 4 * x, 4);
    const int a = static_cast<int>(p >> 24);
    // A fully transparent pixel has no colour to recover and would divide by zero, so its channels
    // read as 0.
    auto straight = [a](std::uint32_t c) { return a ? static_cast<int>((c * 255 + a / 2) / a) : 0; };
    return {straight((p >> 16) & 0xFF), straight((p >> 8) & 0xFF), straight(p & 0xFF), a};
}

// Rounds to the nearest step, so 0.5 becomes 128 and 0.2 becomes 51. Components are expected
// within 0 to 1; nothing is clamped.
int byte(double component) { return static_cast<int>(component * 255 + 0.5); }

// The columns of the picture that hold any ink.
std::vector<int> inkedColumns(cairo_surface_t* surface, int from, int to) {
    std::vector<int> columns;
    const int height = cairo_image_surface_get_height(surface);
    for (int x = from; x < to; ++x)
        for (int y = 0; y < height; ++y)
            if (pixelAt(surface, x, y).a > 0) {
                columns.push_back(x);
                // One inked pixel is enough: each column is listed once and in ascending order, so
                // front() is the leftmost ink.
                break;
            }
    return columns;
}

// Every inked pixel of the columns [from, to) is the colour (anti-aliased edges only change the alpha).
void expectOnlyColor(cairo_surface_t* surface, int from, int to, Rgb color) {
    // Counted so that an empty stretch fails at the end instead of passing because no pixel was
    // ever compared.
    int inked = 0;
    const int height = cairo_image_surface_get_height(surface);
    for (int x = from; x < to; ++x)
        for (int y = 0; y < height; ++y) {
            Pixel p = pixelAt(surface, x, y);
            if (p.a < 64) continue;  // faint edge pixels lose precision when unpremultiplied
            ++inked;
            // At alpha 64 one step of a premultiplied channel is worth about 255 / 64, or 4,
            // straight steps, so rounding alone can move a correct colour by a few units. A
            // tolerance of 6 covers that.
            EXPECT_NEAR(p.r, byte(color.red), 6) << x << "," << y;
            EXPECT_NEAR(p.g, byte(color.green), 6) << x << "," << y;
            EXPECT_NEAR(p.b, byte(color.blue), 6) << x << "," << y;
        }
    EXPECT_GT(inked, 0) << "no ink in columns " << from << " to " << to;
}

// Indexes from logicalFrom on get 1 in the third field, which marks a sibling thread, and the
// others get 0. The default of 1000 lies beyond the lists used here, so no core is marked unless a
// test asks for it.
std::vector<CoreUsage> cores(std::vector<double> usages, int logicalFrom = 1000) {
    std::vector<CoreUsage> out;
    for (std::size_t i = 0; i < usages.size(); ++i)
        out.push_back({static_cast<int>(i), usages[i], static_cast<int>(i) >= logicalFrom ? 1 : 0});
    return out;
}

// The marker takes the place of a text value. Its width comes from the number of CPUs given to
// measure or draw, not from the characters.
Segment bars() { return {"", cpuBarsMarker, ""}; }

// GoogleTest builds a new fixture for each test, so slot widths remembered by the renderer do not
// pass from one test to another.
class Renderer : public ::testing::Test {
protected:
    // A height of 26 gives font size 10 and, after 2 pixels of margin above and below, bars 22
    // pixels high.
    Renderer() { renderer.panelHeight = 26; }
    // The width of `text` in the label font: one value alone fills exactly its slot.
    int widthOf(const std::string& text) {
        // Measured on a separate picture: the fixture's renderer may already hold a wider slot,
        // and measuring there would also change the slots under test.
        WidePicture fresh;
        fresh.panelHeight = renderer.panelHeight;
        return fresh.measure({{"", text, "#FFFFFF"}}, 0);
    }
    WidePicture renderer;
};

}  // namespace

// The panel's height is the strip of the screen that the work area leaves free, at the top or else
// at the bottom. A strip of 80 pixels or more does not count, and 26 is the fallback.
TEST(LabelGeometry, PanelHeightFontSizeAndBarWidths) {
    const GdkRectangle screen{0, 0, 1920, 1080};
    struct HeightCase {
        GdkRectangle workarea;
        int height;
    };
    // In the last row the top strip is 90 pixels, which is refused, and the bottom one is 1080 -
    // (90 + 962) = 28.
    const HeightCase heights[] = {
        {{0, 30, 1920, 1050}, 30},  // top panel
        {{0, 0, 1920, 1040}, 40},   // bottom panel
        {{0, 0, 1920, 1080}, 26},   // no strip
        {{0, 80, 1920, 1000}, 26},  // 80 pixels is no panel
        {{0, 79, 1920, 1001}, 79},
        {{0, 90, 1920, 962}, 28},   // too tall a top strip: the bottom one counts
    };
    for (const HeightCase& c : heights) EXPECT_EQ(panel_height_from(screen, c.workarea), c.height);
    // The strip is relative to the monitor's own origin: 224 - 200 = 24. Taking the work area's y
    // alone would give 224 and fall back to 26.
    const GdkRectangle second{1920, 200, 1280, 1024};  // a monitor off the origin
    EXPECT_EQ(panel_height_from(second, {1920, 224, 1280, 1000}), 24);

    // The pairs sit on both sides of the steps: the size does not fall below 8 on a low panel nor
    // rise above 14 on a high one.
    const int sizes[][2] = {{1, 8}, {22, 8}, {23, 9}, {26, 10}, {34, 13}, {35, 14}, {79, 14}};
    for (const auto& s : sizes) EXPECT_EQ(label_font_size(s[0]), s[1]) << "height " << s[0];

    // Below 64 CPUs a bar takes 4 pixels and a gap of 1, with no gap after the last and 2 pixels
    // of margin on each side: 2 + 8 * 5 - 1 + 2 = 43. From 64 on a bar takes 2 pixels without
    // gaps: 2 + 64 * 2 + 2 = 132, so the picture gets narrower at that point.
    EXPECT_EQ(cpu_bars_width(8), 43);
    EXPECT_EQ(cpu_bars_width(63), 318);
    EXPECT_EQ(cpu_bars_width(64), 132);
    EXPECT_EQ(cpu_bars_width(1), 8);
}

TEST_F(Renderer, WidthIsTheSumOfCaptionsSlotsAndGaps) {
    const int digit = widthOf("0");
    ASSERT_GT(digit, 3);
    EXPECT_EQ(widthOf("00"), 2 * digit) << "the label font is monospaced";

    const std::vector<Segment> segments = {{"CPU:", "37%", "#FF6EB4"}, bars(), {"", "45°C", "#D08020"}};
    const int width = renderer.measure(segments, 8);
    const auto& m = renderer.measures();
    ASSERT_EQ(m.size(), 3u);
    // The caption's width includes the 3 pixels that separate it from its value. A segment without
    // a caption has no such gap, as the next entry shows.
    EXPECT_EQ(m[0].caption, 4 * digit + 3);
    EXPECT_EQ(m[0].value, 3 * digit);
    EXPECT_EQ(m[1].caption, 0);
    EXPECT_EQ(m[1].slot, 43);
    EXPECT_EQ(m[1].value, 43);
    // Four characters, although the degree sign takes two bytes in UTF-8: slots follow the drawn
    // text, not the string's length.
    EXPECT_EQ(m[2].slot, 4 * digit);
    // The 8 pixels between segments come after the first and the second, not after the last.
    EXPECT_EQ(width, (4 * digit + 3 + 3 * digit + 8) + (43 + 8) + 4 * digit);
}

TEST_F(Renderer, SlotsAndWidthOnlyGrowUntilTheSegmentCountChanges) {
    const int digit = widthOf("0");
    auto cpu = [](const char* value) { return Segment{"CPU:", value, "#FF6EB4"}; };

    // The wide value must come first, since its slot is what the shorter value then has to keep.
    const int wide = renderer.measure({cpu("100%"), bars()}, 8);
    const int narrow = renderer.measure({cpu("5%"), bars()}, 8);
    EXPECT_EQ(narrow, wide) << "a shorter value keeps its slot";
    EXPECT_EQ(renderer.measures()[0].slot, 4 * digit);
    EXPECT_EQ(renderer.measures()[0].value, 2 * digit);

    EXPECT_EQ(renderer.measure({cpu("5%"), bars()}, 4), wide) << "fewer CPUs do not shrink the picture";
    // The bars' own slot does follow the CPU count, from 43 down to 23 pixels; it is the width of
    // the whole picture that is held.
    EXPECT_EQ(renderer.measures()[1].slot, cpu_bars_width(4));

    const int alone = renderer.measure({cpu("5%")}, 8);
    EXPECT_EQ(alone, 4 * digit + 3 + 2 * digit) << "another segment count starts the slots afresh";
    // Going back to two segments starts afresh again, so the earlier 100% slot and the earlier
    // total are both forgotten.
    EXPECT_EQ(renderer.measure({cpu("5%"), bars()}, 4), alone + 8 + cpu_bars_width(4));
}

// Remembered slots are matched by the segment's kind and not by its position. Matching by position
// would give the CPU figure the network's nine-character slot after the swap and leave a hole
// behind its caption.
TEST_F(Renderer, SlotsFollowTheirDisplaysWhenTheDisplaysAreReordered) {
    const int digit = widthOf("0");
    auto of = [](MenuBarItemType kind, const char* caption, const char* value) {
        Segment s{caption, value, "#FFFFFF"};
        s.kind = kind;
        return s;
    };
    const Segment cpu = of(MenuBarItemType::cpuPercent, "CPU:", "5%");
    const Segment net = of(MenuBarItemType::networkSpeed, "NET:", "1.2K 3.4K");
    const Segment swap = of(MenuBarItemType::swapUsed, "SWP:", "0K");
    const int before = renderer.measure({net, cpu, swap}, 0);

    const int after = renderer.measure({cpu, net, swap}, 0);
    const auto& m = renderer.measures();
    EXPECT_EQ(m[0].slot, 2 * digit) << "the CPU figure keeps its own slot at its new place, no gap after CPU:";
    EXPECT_EQ(m[1].slot, 9 * digit) << "and the network's wide slot went with it";
    EXPECT_EQ(after, before) << "the same displays take the same width";

    // The same count of segments but another display among them: nothing to carry over.
    const Segment mem = of(MenuBarItemType::memoryFree, "MEM:", "1G");
    // The network's slot was nine characters and the memory value needs two. The captions are
    // equally long, so the picture shrinks by exactly seven digits.
    EXPECT_EQ(renderer.measure({cpu, mem, swap}, 0), before - 7 * digit);
    // A display listed twice keeps one slot for each of its segments.
    renderer.measure({of(MenuBarItemType::cpuPercent, "CPU:", "100%"), cpu}, 0);
    // The first of the two keeps the four characters of 100%, the second its own two: equal kinds
    // are paired in the order they appear.
    renderer.measure({cpu, cpu}, 0);
    EXPECT_EQ(renderer.measures()[0].slot, 4 * digit);
    EXPECT_EQ(renderer.measures()[1].slot, 2 * digit);
}

TEST_F(Renderer, ValuesAreRightAlignedInTheirSlotsAndCaptionsKeepTheirColour) {
    // Sets the slot to four characters beforehand. Without this the slot would be as narrow as 5%
    // itself, and left and right alignment would look the same.
    renderer.measure({{"CPU:", "100%", "#FF6EB4"}}, 0);
    cairo_surface_t* picture = renderer.draw({{"CPU:", "5%", "#40E0E0"}}, {});
    ASSERT_EQ(cairo_image_surface_get_height(picture), 26);
    const auto m = renderer.measures()[0];
    const int width = cairo_image_surface_get_width(picture);
    ASSERT_EQ(width, m.caption + m.slot);

    // The caption has a fixed blue whatever colour the value has. The range stops 3 pixels short
    // to leave out the gap.
    expectOnlyColor(picture, 0, m.caption - 3, {0x40 / 255.0, 0x90 / 255.0, 1.0});
    expectOnlyColor(picture, m.caption, width, parse_colour("#40E0E0"));
    const std::vector<int> value = inkedColumns(picture, m.caption, width);
    ASSERT_FALSE(value.empty());
    EXPECT_GE(value.front(), m.caption + m.slot - m.value) << "the value starts where right alignment puts it";
    // The value takes two of the slot's four characters, so right alignment starts it halfway in,
    // clearly past a third; text at the left edge would fail here.
    EXPECT_GE(value.front(), m.caption + m.slot / 3) << "and not at the slot's left edge";

    // Text sits in the rows the baseline rule gives: on a 26-pixel panel its top is at 5.
    for (int x = 0; x < width; ++x)
        for (int y : {0, 1, 2, 3, 25}) EXPECT_EQ(pixelAt(picture, x, y).a, 0) << x << "," << y;
}

// A colour typed into the settings file by hand is drawn as the settings page's colour button shows it.
TEST_F(Renderer, NamedAndShortColoursAreThoseOfTheSettingsPage) {
    // A three-digit colour doubles each digit, so the 8 in #F80 stands for 0x88 and not for 0x80.
    const std::pair<const char*, Rgb> cases[] = {
        {"red", {1, 0, 0}}, {"#F80", {1, 0x88 / 255.0, 0}}, {"rgb(64,144,255)", {0x40 / 255.0, 0x90 / 255.0, 1}}};
    for (const auto& [text, drawn] : cases) {
        SCOPED_TRACE(text);
        cairo_surface_t* picture = renderer.draw({{"", "88", text}}, {});
        // With an empty caption the whole picture is the value, so all columns can be checked
        // against one colour.
        expectOnlyColor(picture, 0, cairo_image_surface_get_width(picture), drawn);
    }
}

// Figures are placed from characters shaped once; the pictures must be those Pango's layouts give,
// byte for byte, at every panel height, including texts with characters that are not shaped ahead.
TEST(RendererGlyphs, PicturesAreThoseOfTheLayoutsByteForByte) {
    // Each picture has exactly two segments, because the trace message below reads segments[0] and
    // segments[1].
    const std::vector<std::vector<Segment>> pictures = {
        {{"CPU:", "37%", "#FF6EB4"}, bars(), {"", "45°C", "#D08020"}},
        {{"NET:", "\u2191 1.0K \u2193  50M", "#4090FF"}, {"MEM:", " 17G/ 60G", "#40E0E0"}},
        {{"SWP:", "  0B/  2G", "#C0C0C0"}, {"GPU:", "100%", "#FF6EB4"}},
        {{"CPU:", "٣٧%", "#FF6EB4"}, {"", "温度 45°C", "#D08020"}},  // not among the shaped characters
        {{"", "", "#FFFFFF"}, {"MEM:", "0B", "#40E0E0"}},
    };
    for (int height : {18, 26, 40}) {
        // Both renderers live through all pictures of one height and so remember the same slots; a
        // new one on only one side could change the widths and spoil the comparison.
        WidePicture placed, laidOut;
        placed.panelHeight = laidOut.panelHeight = height;
        laidOut.reuseGlyphs = false;
        for (const auto& segments : pictures) {
            SCOPED_TRACE(height);
            SCOPED_TRACE(segments[0].value + " " + segments[1].value);
            cairo_surface_t* a = placed.draw(segments, cores({30, 70}));
            // Without this check a renderer that had quietly fallen back to layouts would be
            // compared with another doing the same, and the test would prove nothing.
            EXPECT_TRUE(placed.placesFromGlyphs()) << "the label font's characters were not shaped ahead";
            cairo_surface_t* b = laidOut.draw(segments, cores({30, 70}));
            // Must stop the test on a mismatch: the byte count below is taken from the first
            // surface's stride and would not fit a second surface of another width.
            ASSERT_EQ(cairo_image_surface_get_width(a), cairo_image_surface_get_width(b));
            const std::size_t bytes = static_cast<std::size_t>(cairo_image_surface_get_stride(a)) * height;
            EXPECT_EQ(std::memcmp(cairo_image_surface_get_data(a), cairo_image_surface_get_data(b), bytes), 0);
        }
    }
}

// Checks position, height and colour of each bar by sampling pixels. The usages lie on and just
// under the limits of 50 and 80, where a wrong comparison would change the colour.
TEST_F(Renderer, CpuBarsHaveTheirRectanglesAndSixColours) {
    // Bars at 0 %, just under and at 50 % and 80 %, and 100 %; the last four are sibling threads.
    const std::vector<CoreUsage> cpus = cores({0, 49.9, 50, 80, 10, 79.9, 80, 100}, 4);
    cairo_surface_t* picture = renderer.draw({bars()}, cpus);
    ASSERT_EQ(cairo_image_surface_get_width(picture), 43);
    const int area = 26 - 4;
    // Ordinary cores go from cyan to blue at 50 and to purple at 80; sibling threads go from green
    // to yellow and orange at the same limits. So 49.9 is still cyan and 79.9 still yellow.
    const Rgb expected[] = {{0.0, 0.8, 0.8}, {0.0, 0.8, 0.8}, {0.2, 0.4, 1.0}, {0.6, 0.2, 0.8},
                            {0.2, 0.8, 0.2}, {0.9, 0.8, 0.0}, {1.0, 0.6, 0.0}, {1.0, 0.6, 0.0}};
    for (std::size_t i = 0; i < cpus.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "CPU " << i << " at " << cpus[i].usage << " %");
        // The margin of 2 plus a step of 5 for each bar: the last of eight begins at 37, covers
        // columns 37 to 40, and the margin fills 41 and 42.
        const int left = 2 + 5 * static_cast<int>(i);
        // An idle CPU still shows one pixel, with its top at 23. At 80 % the bar is 17.6 pixels
        // high and its top lies at 6.4.
        const double top = 2 + area - std::max(1.0, cpus[i].usage / 100 * area);  // the bar's upper edge
        for (int x = left; x < left + 4; ++x) {
            Pixel bottom = pixelAt(picture, x, 2 + area - 1);
            EXPECT_EQ(bottom.a, 255);
            EXPECT_EQ(bottom.r, byte(expected[i].red));
            EXPECT_EQ(bottom.g, byte(expected[i].green));
            EXPECT_EQ(bottom.b, byte(expected[i].blue));
            // A full bar starts at row 2 and has no background above it; the row tested would then
            // belong to the margin.
            if (top >= 3) {
                // A top of 6.4 leaves row 6 partly covered by the bar, so the plain background is
                // read one row further up, at 5.
                Pixel above = pixelAt(picture, x, static_cast<int>(top) - 1);
                EXPECT_NEAR(above.a, 77, 1) << "grey background above the bar";
                EXPECT_NEAR(above.r, 128, 2);
            }
            EXPECT_EQ(pixelAt(picture, x, 1).a, 0) << "2 pixels margin above";
            EXPECT_EQ(pixelAt(picture, x, 24).a, 0) << "2 pixels margin below";
        }
        // The last bar has no gap after it; the column there belongs to the right margin, whose
        // outer edge is checked below.
        if (i + 1 < cpus.size()) {
            EXPECT_EQ(pixelAt(picture, left + 4, 20).a, 0) << "1 pixel gap";
        }
    }
    for (int y = 0; y < 26; ++y) {
        EXPECT_EQ(pixelAt(picture, 0, y).a, 0);
        EXPECT_EQ(pixelAt(picture, 42, y).a, 0);
    }

    // From 64 CPUs on: 2 pixels wide, no gap.
    WidePicture many;
    many.panelHeight = 26;
    cairo_surface_t* wide = many.draw({bars()}, cores(std::vector<double>(64, 100.0)));
    ASSERT_EQ(cairo_image_surface_get_width(wide), 132);
    // All bars are full, so any gap between two of them would show as a column that is not opaque
    // in this middle row.
    for (int x = 2; x < 130; ++x) EXPECT_EQ(pixelAt(wide, x, 12).a, 255) << x;
}

// Encodes a picture at both levels, decodes it with cairo and compares each pixel, so the encoder
// is judged by an independent reader rather than by its own output.
TEST_F(Renderer, PngKeepsThePixels) {
    for (int level : {1, 0}) {  // compressed, and stored as on a tmpfs
        SCOPED_TRACE(level);
        PngEncoder encoder;
        encoder.compressionLevel = level;
        // 400 CPUs make a picture over 800 pixels wide: its stored rows need two deflate blocks.
        std::vector<double> usages(400);
        // Runs through every whole percentage from 0 to 100 and starts over, so bars of all
        // heights and colours are encoded. A stored deflate block holds at most 65,535 bytes, and
        // 804 columns of bars by 26 rows at four bytes a pixel already need 83,616.
        for (std::size_t i = 0; i < usages.size(); ++i) usages[i] = static_cast<double>(i % 101);
        cairo_surface_t* picture = renderer.draw({{"MEM:", " 17G/ 60G", "#40E0E0"}, bars()}, cores(usages, 200));
        const std::vector<unsigned char> png = encoder.encode(picture);
        ASSERT_GT(png.size(), 8u);
        EXPECT_EQ(std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8), 0);

        // Carries the read position between calls, because cairo asks for the data in pieces and
        // hands back only this pointer.
        struct Reader {
            const std::vector<unsigned char>* data;
            std::size_t at;
        } reader{&png, 0};
        cairo_surface_t* decoded = cairo_image_surface_create_from_png_stream(
            [](void* closure, unsigned char* out, unsigned int length) {
                auto* r = static_cast<Reader*>(closure);
                // Data that ends too early is reported as a read error instead of being read past
                // its end; cairo then returns a surface in an error state, which the assertion
                // after the call catches.
                if (r->at + length > r->data->size()) return CAIRO_STATUS_READ_ERROR;
                std::memcpy(out, r->data->data() + r->at, length);
                r->at += length;
                return CAIRO_STATUS_SUCCESS;
            },
            &reader);
        ASSERT_EQ(cairo_surface_status(decoded), CAIRO_STATUS_SUCCESS);
        const int width = cairo_image_surface_get_width(picture);
        ASSERT_EQ(cairo_image_surface_get_width(decoded), width);
        ASSERT_EQ(cairo_image_surface_get_height(decoded), 26);
        for (int y = 0; y < 26; ++y)
            for (int x = 0; x < width; ++x) {
                Pixel a = pixelAt(picture, x, y), b = pixelAt(decoded, x, y);
                ASSERT_EQ(a.a, b.a) << x << "," << y;
                // Alpha has to match exactly at every pixel. PNG stores straight colours while
                // cairo keeps premultiplied ones, so colours are rounded on the way and are
                // compared only where alpha is high enough for that to stay small.
                if (a.a >= 64) {
                    ASSERT_NEAR(a.r, b.r, 4) << x << "," << y;
                    ASSERT_NEAR(a.g, b.g, 4) << x << "," << y;
                    ASSERT_NEAR(a.b, b.b, 4) << x << "," << y;
                }
            }
        cairo_surface_destroy(decoded);
    }
}

// The first picture goes to Meridot_b and the names take turns after that. The returned name has
// no directory and no extension.
TEST_F(Renderer, PicturesAlternateBetweenTwoNamesAndNoLinkIsFollowed) {
    metrics_test::TempTree dir;
    const std::string icon = dir.root() + "/Meridot_icon.png";
    const std::vector<unsigned char> first = {'1'}, second = {'2', '2'}, third = {'3'};
    LabelPublisher publisher;

    EXPECT_EQ(publisher.publish(icon, first), "Meridot_b");
    EXPECT_EQ(publisher.publish(icon, second), "Meridot_a");
    EXPECT_FALSE(std::filesystem::exists(icon)) << "the picture is renamed, not copied";
    EXPECT_EQ(readFile(dir.root() + "/Meridot_b.png"), "1");
    EXPECT_EQ(readFile(dir.root() + "/Meridot_a.png"), "22");

    const std::string victim = dir.root() + "/victim";
    std::ofstream(victim) << "precious";
    // A link now stands at the path given to publish. Its target must keep its content while the
    // third picture still arrives under the next name.
    std::filesystem::create_symlink(victim, icon);
    EXPECT_EQ(publisher.publish(icon, third), "Meridot_b");
    EXPECT_EQ(readFile(victim), "precious");
    EXPECT_FALSE(std::filesystem::is_symlink(dir.root() + "/Meridot_b.png"));
    EXPECT_EQ(readFile(dir.root() + "/Meridot_b.png"), "3");
    // Three successful publishes, three counted; the odd ones went to Meridot_b and the even one
    // to Meridot_a.
    EXPECT_EQ(publisher.pictureCounter, 3u);
}

// The segments from the figures and the settings.
class Segments : public ::testing::Test {
protected:
    // Gives every display that is on by default a figure to show. The values make rounding and
    // choice visible: 99.99 must not turn into 100, and the two GPUs differ in name and load.
    Segments() {
        info.cores = cores({10, 20});
        info.cpuUsage = 99.99;
        info.cpuTemperature = 45.7;
        GPUUsage first, second;
        first.name = "Radeon RX 6600";
        first.utilization = 12;
        second.name = "GeForce RTX 3060";
        second.utilization = 0;
        info.gpus = {first, second};
        info.network.up = 1024;
        info.network.down = 50.0 * 1048576;
        info.memory = {8ull << 30, 16ull << 30, 512ull << 20};
    }
    // Replaces the default list, so a test sees just the displays it names, all enabled and in the
    // order given.
    void only(std::vector<MenuBarItemType> kinds) {
        settings.items.clear();
        for (MenuBarItemType kind : kinds) settings.items.push_back({kind, true});
    }

    // Members are constructed in this order and destroyed in reverse, so the home and root guards
    // are in place before the settings and figures exist and outlast them. Keep them first.
    TempHome home;
    metrics_test::RootGuard root{metrics_test::fixture("ht16-coretemp")};
    Settings settings;
    SystemInfo info;
};

TEST_F(Segments, EveryDisplayWithItsCaptionTextAndColour) {
    // Only the memory colour is changed; the other rows of the table therefore also check the
    // default colours.
    settings.setColor(MenuBarItemType::memoryFree, "#010203");
    const std::vector<Segment> segments = label_segments(settings, info);
    const std::vector<Segment> expected = {
        {"CPU:", "99%", "#FF6EB4"},  // cut, never rounded up to 100
        {"", "\x01", ""},
        {"", TemperatureService::menuBarTemperatureString(45.7), "#D08020"},
        {"GPU:", "12%", "#FF6EB4"},
        {"NET:", "\u2191" + NetworkSpeed::format(1024) + " \u2193" + NetworkSpeed::format(50.0 * 1048576), "#4090FF"},
        {"MEM:", info.memory.memFormatted(), "#010203"},
        {"SWP:", info.memory.swapShort(), "#FF6070"},
    };
    // Has to stop the test on a mismatch, since the loop uses the expected size to index the
    // actual segments.
    ASSERT_EQ(segments.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(segments[i].label, expected[i].label) << i;
        EXPECT_EQ(segments[i].value, expected[i].value) << i;
        EXPECT_EQ(segments[i].color, expected[i].color) << i;
    }
    EXPECT_EQ(segments[1].value.size(), 1u);
}

TEST_F(Segments, TheDiskFigureIsOffUntilAskedForThenReadAndWriteAsTheNetworkHasThem) {
    // Passes both when the disk entry is missing from the list and when it is listed but disabled.
    EXPECT_TRUE(std::none_of(settings.items.begin(), settings.items.end(), [](const MenuBarItem& item) {
        return item.type == MenuBarItemType::diskSpeed && item.enabled;
    }));
    only({MenuBarItemType::diskSpeed});
    struct Case {
        double read, write;
        const char* value;
    };
    // Each figure is padded to four characters, so the text keeps its length as speeds change.
    // 1536 bytes are 1.5K, while 1023 bytes are cut to 0K and not rounded to 1K.
    const Case cases[] = {
        {0, 0, "R   0K W   0K"},                          // idle, in the network's width
        {1536, 50.0 * 1048576, "R 1.5K W  50M"},          // one decimal below ten units, then whole units cut
        {1023, 2.5 * 1073741824, "R   0K W 2.5G"},        // under a kibibyte is nothing; gibibytes keep a decimal
        {999.9 * 1048576, 10240, "R 999M W  10K"},        // whole units cut, never rounded up
    };
    for (const Case& c : cases) {
        info.disk = {c.read, c.write};
        const std::vector<Segment> segments = label_segments(settings, info);
        ASSERT_EQ(segments.size(), 1u);
        EXPECT_EQ(segments[0].label, "DISK:");
        EXPECT_EQ(segments[0].value, c.value);
        EXPECT_EQ(segments[0].color, "#E0A0FF");
    }
}

TEST_F(Segments, MissingFiguresLeaveNoSegmentAndOrderFollowsTheList) {
    // Of the six entries one is disabled and three lose their figures below, which leaves the two
    // swap entries.
    settings.items = {{MenuBarItemType::swapUsed, true},       {MenuBarItemType::temperature, true},
                      {MenuBarItemType::cpuBars, true},        {MenuBarItemType::gpuPercent, true},
                      {MenuBarItemType::cpuPercent, false},    {MenuBarItemType::swapUsed, true}};
    info.cpuTemperature.reset();
    info.cores.clear();
    info.gpus.clear();
    std::vector<Segment> segments = label_segments(settings, info);
    ASSERT_EQ(segments.size(), 2u) << "a kind listed twice shows twice; missing figures leave no gap";
    EXPECT_EQ(segments[0].label, "SWP:");
    EXPECT_EQ(segments[1].label, "SWP:");
    EXPECT_EQ(segments[0].kind, MenuBarItemType::swapUsed) << "the label's slots follow the display";

    for (MenuBarItem& item : settings.items) item.enabled = false;
    EXPECT_TRUE(label_segments(settings, info).empty());
}

TEST_F(Segments, TheChosenGpuByExactName) {
    only({MenuBarItemType::gpuPercent});
    struct Case {
        const char* selected;
        int secondUtilization;
        const char* shown;
    };
    const Case cases[] = {
        {"", 40, "12%"},                  // no choice: the first GPU
        {"GeForce RTX 3060", 40, "40%"},  // the named one
        {"geforce rtx 3060", 40, "12%"},  // names are compared case-sensitively
        {"Arc A770", 40, "12%"},          // not present: the first GPU
        {"GeForce RTX 3060", 0, "12%"},   // the chosen one reports 0: the first one's figure
    };
    for (const Case& c : cases) {
        settings.selectedGPU = c.selected;
        // Only the second GPU varies; the first stays at the fixture's 12, so 12% in a row means
        // that the first one was used.
        info.gpus[1].utilization = c.secondUtilization;
        std::vector<Segment> segments = label_segments(settings, info);
        ASSERT_EQ(segments.size(), 1u);
        EXPECT_EQ(segments[0].value, c.shown) << '"' << c.selected << '"';
    }
}

// A figure at or above its level is drawn in the warning colour, readable on light and dark panels alike,
// over the default colour and over one the user chose; below it, or with its warning off, as before.
TEST_F(Segments, FiguresAtTheirLevelAreDrawnInTheWarningColourReadableOnBothPanels) {
    // Each case changes fresh settings and figures through its function; warns says whether the
    // value must then take the warning colour.
    struct Case {
        const char* rule;
        MenuBarItemType kind;
        std::function<void(Settings&, SystemInfo&)> set;
        bool warns;
    };
    // A figure equal to its level already warns. Percentages are of what is in use: 15 of 16 GiB
    // is 93.75 %, 3 of 4 GiB of swap 75 %. Levels are indexed, with 0 for the CPU, 1 for the
    // temperature and 3 for swap. Without any swap there is no percentage, so even a level of 10
    // stays quiet.
    const Case cases[] = {
        {"CPU warns of nothing by default", MenuBarItemType::cpuPercent,
         [](Settings&, SystemInfo& i) { i.cpuUsage = 100; }, false},
        {"CPU at its level", MenuBarItemType::cpuPercent,
         [](Settings& s, SystemInfo& i) { s.warningLevels[0] = 90; i.cpuUsage = 90; }, true},
        {"CPU below it", MenuBarItemType::cpuPercent,
         [](Settings& s, SystemInfo& i) { s.warningLevels[0] = 90; i.cpuUsage = 89.9; }, false},
        {"85 degrees warns by default", MenuBarItemType::temperature,
         [](Settings&, SystemInfo& i) { i.cpuTemperature = 85.0; }, true},
        {"84.9 does not", MenuBarItemType::temperature, [](Settings&, SystemInfo& i) { i.cpuTemperature = 84.9; },
         false},
        {"the temperature's warning off", MenuBarItemType::temperature,
         [](Settings& s, SystemInfo& i) { s.warningLevels[1].reset(); i.cpuTemperature = 99; }, false},
        {"memory 15 of 16 GiB in use: above 90 %", MenuBarItemType::memoryFree,
         [](Settings&, SystemInfo& i) { i.memory = {1ull << 30, 16ull << 30, 0, 0}; }, true},
        {"memory in a colour the user chose still warns", MenuBarItemType::memoryFree,
         [](Settings& s, SystemInfo& i) { s.colors["memoryFree"] = "#010203"; i.memory = {1ull << 30, 16ull << 30, 0, 0}; },
         true},
        {"memory half in use", MenuBarItemType::memoryFree,
         [](Settings&, SystemInfo& i) { i.memory = {8ull << 30, 16ull << 30, 0, 0}; }, false},
        {"swap 3 of 4 GiB in use: above 50 %", MenuBarItemType::swapUsed,
         [](Settings&, SystemInfo& i) { i.memory = {8ull << 30, 16ull << 30, 3ull << 30, 4ull << 30}; }, true},
        {"swap a quarter in use", MenuBarItemType::swapUsed,
         [](Settings&, SystemInfo& i) { i.memory = {8ull << 30, 16ull << 30, 1ull << 30, 4ull << 30}; }, false},
        {"no swap at all warns of nothing", MenuBarItemType::swapUsed,
         [](Settings& s, SystemInfo& i) { s.warningLevels[3] = 10; i.memory = {8ull << 30, 16ull << 30, 0, 0}; },
         false},
    };
    const Rgb warning = parse_colour(std::string(warningColour));
    for (bool dark : {false, true}) {
        const Rgb background = panel_background(dark);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.rule << (dark ? ", dark panel" : ", light panel"));
            // Built anew for every case and panel, because the cases switch levels off and set
            // colours that would otherwise carry over into the next.
            TempHome caseHome;
            Settings caseSettings;
            caseSettings.items = {{c.kind, true}};
            SystemInfo caseInfo;
            // A temperature well under the default level of 85; the cases that test the
            // temperature overwrite it.
            caseInfo.cpuTemperature = 45.0;
            c.set(caseSettings, caseInfo);
            PanelLabel label;
            label.wide.panelHeight = 26;
            const std::vector<Segment> segments = label.segments(caseSettings, caseInfo, dark);
            ASSERT_EQ(segments.size(), 1u);
            const Rgb drawn = parse_colour(segments[0].color);
            ReadableColours readable;
            // A colour the user chose is expected unchanged, even if it is hard to read on this
            // panel. Only a default colour is adjusted to the background.
            const Rgb usual = caseSettings.colors.count(itemTypeToString(c.kind))
                                  ? parse_colour(caseSettings.hexColor(c.kind))
                                  : readable.rgb(parse_colour(caseSettings.hexColor(c.kind)), background);
            if (c.warns) {
                // The warning colour is adjusted to the background in every case, also where it
                // takes the place of a colour the user chose.
                EXPECT_EQ(segments[0].color, colour_text(readable_on(warning, background)));
                EXPECT_GE(contrast_ratio(drawn, background), 4.5);
            } else {
                EXPECT_EQ(segments[0].color, colour_text(usual));
            }
            // And in the picture's pixels: every inked pixel of the value is that colour.
            cairo_surface_t* picture = label.wide.draw(segments, {});
            const auto m = label.wide.measures()[0];
            // Starts after the caption, which keeps its own colour even while the value warns.
            expectOnlyColor(picture, m.caption, cairo_image_surface_get_width(picture), c.warns ? drawn : usual);
        }
    }
}

// The wide label drops the whole segment, while the square picture is left with empty digits; both
// must switch at the same temperature.
TEST_F(Segments, TheTemperatureIsHiddenBelowItsLevelInBothPresentations) {
    only({MenuBarItemType::temperature});
    const Rgb dark = panel_background(true);
    struct Case {
        std::optional<int> hideBelow;
        double celsius;
        bool shown;
    };
    // The exact reading is compared: 49.9 stays hidden with a level of 50, and 50.0 shows. An
    // unset level is not the same as zero but means that nothing is hidden.
    const Case cases[] = {
        {std::nullopt, 20.0, true},  // hidden below nothing: always shown
        {50, 49.9, false},
        {50, 50.0, true},            // at the level it shows
        {50, 85.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.celsius << " degrees");
        settings.temperatureHideBelow = c.hideBelow;
        info.cpuTemperature = c.celsius;
        EXPECT_EQ(label_segments(settings, info).size(), c.shown ? 1u : 0u);
        EXPECT_EQ(square_figures(settings, info, false, dark).digits.empty(), !c.shown);
    }
}
