// One reading of a colour text for the label, the pages and the settings page, the toolkit's own; one
// writing with one rounding; one table of load bands.

#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "draw/Colour.h"
#include "draw/LoadBands.h"

namespace {

int byte(double component) { return static_cast<int>(std::lround(component * 255)); }

}  // namespace

// The settings page shows a colour through gdk_rgba_parse; the label must draw the very same one, to the bit.
TEST(Colour, ReadsEveryTextAsTheColourButtonDoes) {
    struct Case {
        const char* text;
        bool colour;  // whether the toolkit reads a colour from it
        int r, g, b;
    };
    const Case cases[] = {
        {"#FF8800", true, 0xFF, 0x88, 0x00},
        {"#ff8800", true, 0xFF, 0x88, 0x00},
        {"#F80", true, 0xFF, 0x88, 0x00},  // short form: each digit twice, not the number 0xF80
        {"#abc", true, 0xAA, 0xBB, 0xCC},
        {"#4090FF", true, 0x40, 0x90, 0xFF},
        {"red", true, 0xFF, 0x00, 0x00},  // a colour name
        {"DarkOrange", true, 0xFF, 0x8C, 0x00},
        {"rgb(255,136,0)", true, 0xFF, 0x88, 0x00},
        {"rgba(0,0,255,0.5)", true, 0x00, 0x00, 0xFF},  // the alpha is dropped
        {"#FFF000FFF", true, 0xFF, 0x00, 0xFF},         // three digits per component
        {"", false, 0, 0, 0},
        {"nonsense", false, 0, 0, 0},
        {"#12345", false, 0, 0, 0},
        {"#", false, 0, 0, 0},
        {"#GGHHII", false, 0, 0, 0},
        {"4090FF", false, 0, 0, 0},     // no '#': no colour
        {"#40E0E0zz", false, 0, 0, 0},  // nothing may follow the digits
        {" #F80", false, 0, 0, 0},      // nor come before them
        {"#112233\r", false, 0, 0, 0},  // a line of a file saved with CR LF
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        GdkRGBA toolkit{};
        ASSERT_EQ(gdk_rgba_parse(&toolkit, c.text) != FALSE, c.colour) << "the table is wrong about the toolkit";
        const Rgb ours = parse_colour(c.text);
        if (c.colour) {
            EXPECT_EQ(ours, (Rgb{toolkit.red, toolkit.green, toolkit.blue}));
        } else {
            EXPECT_EQ(ours, Rgb{}) << "a text that is no colour is black";
        }
        EXPECT_EQ(byte(ours.red), c.r);
        EXPECT_EQ(byte(ours.green), c.g);
        EXPECT_EQ(byte(ours.blue), c.b);
    }
}

// Each component rounded to the nearest step, as gdk_rgba_to_string does: the text read back gives the colour
// that was written for every colour that came from a text, and 0.5 has one text wherever it is written.
TEST(Colour, WritesOneTextWithOneRounding) {
    struct Case {
        Rgb colour;
        const char* text;
    };
    const Case cases[] = {
        {{0.5, 0.5, 0.5}, "#808080"},  // 127.5 rounds up
        {{1, 0, 0}, "#FF0000"},
        {{0.999, 0.003, 0.996}, "#FF01FE"},
        {{-0.2, 1.7, 0.25}, "#00FF40"},  // clamped to 0…1
        {{std::numeric_limits<double>::quiet_NaN(), 0, 1}, "#0000FF"},
    };
    for (const Case& c : cases) EXPECT_EQ(colour_text(c.colour), c.text);

    for (int value = 0; value < 256; ++value) {
        const Rgb colour{value / 255.0, (255 - value) / 255.0, (value * 37 % 256) / 255.0};
        ASSERT_EQ(parse_colour(colour_text(colour)), colour) << value;
    }
    GdkRGBA half{0.5, 0.5, 0.5, 1};
    gchar* toolkit = gdk_rgba_to_string(&half);
    EXPECT_STREQ(toolkit, "rgb(128,128,128)");
    g_free(toolkit);
}

TEST(LoadBands, EdgesOfTheCpuBarsAndOfTheProcessColumn) {
    struct Case {
        double percent;
        int cpuBar, process;
    };
    const Case cases[] = {
        {0, 0, 0},    {49.99, 0, 0},  {50, 1, 1},    {79.99, 1, 1}, {80, 2, 1},
        {99.99, 2, 1}, {100, 2, 2},   {350, 2, 2},   {-1, 0, 0},
        {std::numeric_limits<double>::quiet_NaN(), 2, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(load_band(c.percent, cpuBarBands), c.cpuBar) << c.percent;
        EXPECT_EQ(load_band(c.percent, processCpuBands), c.process) << c.percent;
    }
}
