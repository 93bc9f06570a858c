// The label pictures, pinned byte for byte: the CRC-32 of every canvas and of
// its PNG for a set of figures, panel heights, panel backgrounds and both ways
// of placing text. Rearranging the label's code must leave these as they are.
//
// The sums hold for the fonts installed on the build machine (fontconfig's
// monospace and Sans as scripts/install-deps puts them); another font set
// draws other pixels. When a change is meant to alter the pictures, print the
// new sums with MERIDOT_PRINT_PICTURE_SUMS=1 and say why in the commit.

#include <cairo.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "draw/Colour.h"
#include "label/CompactPicture.h"
#include "label/PngEncoder.h"
#include "label/ReadableColours.h"
#include "label/WidePicture.h"

using Segment = LabelSegment;

namespace {

// Takes the width and height into the sum before the pixels, so canvases of 2 x 8 and 4 x 4 with
// equal bytes still differ. Each row adds only its 4 * width bytes of pixels, and padding up to
// the stride stays out. Sizes and pixels are summed as they lie in memory, so the sums also depend
// on the machine's byte order.
std::uint32_t canvasCrc(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    uLong crc = crc32(0, nullptr, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(&width), sizeof width);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(&height), sizeof height);
    for (int y = 0; y < height; ++y) crc = crc32(crc, data + static_cast<std::ptrdiff_t>(y) * stride, 4 * width);
    return static_cast<std::uint32_t>(crc);
}

// Covers the finished PNG with its compressed data, so this sum can change through the encoding
// alone while the canvas sum stays the same.
std::uint32_t bytesCrc(const std::vector<unsigned char>& bytes) {
    return static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

std::vector<CoreUsage> someCores(int n) {
    std::vector<CoreUsage> cores;
    for (int i = 0; i < n; ++i) cores.push_back({i, (i * 37) % 101 * 1.0 + 0.4, i % 2});
    return cores;
}

// One label to draw. The number of CPUs only sets how many cores are handed over; the bars stand
// where a segment carries cpuBarsMarker.
struct FigureSet {
    const char* name;
    std::vector<Segment> segments;
    int cpus;
};

// Built once and shared by the tests, so a caller that wants other figures changes a copy. The
// names are the first part of the names in the table of sums: renaming a set loses its sums, and a
// change to its segments alters them.
const std::vector<FigureSet>& figureSets() {
    static const std::vector<FigureSet> sets = {
        {"typical",
         {{"CPU:", "37%", "#FF6EB4"},
          {"", cpuBarsMarker, ""},
          {"", "45°C", "#D08020"},
          {"NET:", "\u2191 1.0K \u2193  50M", "#4090FF"},
          {"MEM:", " 17G/ 60G", "#40E0E0"}},
         15},
        {"many", {{"GPU:", "100%", "#AA44FF"}, {"", cpuBarsMarker, ""}, {"SWP:", "  0B/  2G", "#FF4444"}}, 96},
        {"few", {{"CPU:", "0%", "#FFFFFF"}, {"MEM:", "2.1G/7.8G", "#44CCCC"}}, 2},
        {"unshaped", {{"CPU:", "٣٧%", "#FF6EB4"}, {"", "温度 45°C", "#D08020"}}, 4},
    };
    return sets;
}

// The segments as the program hands them over on a light or a dark panel: the colours made readable.
std::vector<Segment> onPanel(const std::vector<Segment>& segments, bool dark, ReadableColours& readable) {
    // Works on a copy, because the same set is drawn again for the other background and must still
    // have its first colours. The segment of the bars has an empty colour and is passed over, as
    // there is nothing to convert.
    std::vector<Segment> out = segments;
    for (Segment& segment : out)
        if (!segment.color.empty()) segment.color = readable.hex(segment.color, panel_background(dark));
    return out;
}

// Only the presence of the variable counts: set to 0 it prints just the same.
bool printing() { return std::getenv("MERIDOT_PRINT_PICTURE_SUMS") != nullptr; }

// Compares one sum with the table. When printing, it first writes the sum as a finished table row,
// ready to be pasted in, and then compares all the same, so a printing run still fails on sums
// that differ.
void check(const std::map<std::string, std::uint32_t>& expected, const std::string& name, std::uint32_t crc) {
    if (printing()) std::printf("        {\"%s\", 0x%08XU},\n", name.c_str(), crc);
    const auto found = expected.find(name);
    // Leaves only this function. The caller's loop goes on, so one run reports every name without
    // a sum.
    ASSERT_NE(found, expected.end()) << name << " has no stored sum";
    char got[16];
    // Both sums are compared as text, so a failure shows them in the form the table uses. "0x"
    // with eight digits and the terminator takes 11 of the 16 bytes.
    std::snprintf(got, sizeof got, "0x%08X", crc);
    char want[16];
    std::snprintf(want, sizeof want, "0x%08X", found->second);
    EXPECT_STREQ(got, want) << name;
}

}  // namespace

TEST(LabelPictures, WidePicturesAreThoseOfBefore) {
    // Four sets, three heights, two backgrounds and two ways of placing text give 48 canvases, and
    // 16 PNGs join them at height 26. Each "glyphs" canvas has the sum of its "pango" partner:
    // reusing glyphs must draw exactly what Pango draws, so the two rows of a pair can only change
    // together.
    const std::map<std::string, std::uint32_t> expected = {
        {"typical/22/light/glyphs", 0xD1791201U},
        {"typical/22/light/pango", 0xD1791201U},
        {"typical/22/dark/glyphs", 0xB3DE5842U},
        {"typical/22/dark/pango", 0xB3DE5842U},
        {"typical/26/light/glyphs", 0xDCF6CB4BU},
        {"typical/26/light/glyphs/png1", 0x149D5A4BU},
        {"typical/26/light/glyphs/png0", 0x24D9D174U},
        {"typical/26/light/pango", 0xDCF6CB4BU},
        {"typical/26/dark/glyphs", 0x664C1F07U},
        {"typical/26/dark/glyphs/png1", 0x07140FE4U},
        {"typical/26/dark/glyphs/png0", 0x4590D4BEU},
        {"typical/26/dark/pango", 0x664C1F07U},
        {"typical/40/light/glyphs", 0xB6838963U},
        {"typical/40/light/pango", 0xB6838963U},
        {"typical/40/dark/glyphs", 0xF1781CC2U},
        {"typical/40/dark/pango", 0xF1781CC2U},
        {"many/22/light/glyphs", 0xB2D745EDU},
        {"many/22/light/pango", 0xB2D745EDU},
        {"many/22/dark/glyphs", 0x6E264095U},
        {"many/22/dark/pango", 0x6E264095U},
        {"many/26/light/glyphs", 0xF3D16CB9U},
        {"many/26/light/glyphs/png1", 0xBBBCD2FFU},
        {"many/26/light/glyphs/png0", 0xE13D79DDU},
        {"many/26/light/pango", 0xF3D16CB9U},
        {"many/26/dark/glyphs", 0x85B1E4D4U},
        {"many/26/dark/glyphs/png1", 0xC5B3CDE0U},
        {"many/26/dark/glyphs/png0", 0x84F10AF2U},
        {"many/26/dark/pango", 0x85B1E4D4U},
        {"many/40/light/glyphs", 0x80B47944U},
        {"many/40/light/pango", 0x80B47944U},
        {"many/40/dark/glyphs", 0x02B16724U},
        {"many/40/dark/pango", 0x02B16724U},
        {"few/22/light/glyphs", 0xA9033312U},
        {"few/22/light/pango", 0xA9033312U},
        {"few/22/dark/glyphs", 0xD2B36220U},
        {"few/22/dark/pango", 0xD2B36220U},
        {"few/26/light/glyphs", 0xCE5DE019U},
        {"few/26/light/glyphs/png1", 0x18DD3EAEU},
        {"few/26/light/glyphs/png0", 0xEFE74FD5U},
        {"few/26/light/pango", 0xCE5DE019U},
        {"few/26/dark/glyphs", 0xD37023C1U},
        {"few/26/dark/glyphs/png1", 0x3758C20EU},
        {"few/26/dark/glyphs/png0", 0xCA9D30DBU},
        {"few/26/dark/pango", 0xD37023C1U},
        {"few/40/light/glyphs", 0xCC160844U},
        {"few/40/light/pango", 0xCC160844U},
        {"few/40/dark/glyphs", 0xFB84D434U},
        {"few/40/dark/pango", 0xFB84D434U},
        {"unshaped/22/light/glyphs", 0x27E638B3U},
        {"unshaped/22/light/pango", 0x27E638B3U},
        {"unshaped/22/dark/glyphs", 0xDB5BF6C8U},
        {"unshaped/22/dark/pango", 0xDB5BF6C8U},
        {"unshaped/26/light/glyphs", 0x02A9C354U},
        {"unshaped/26/light/glyphs/png1", 0xB0C73F24U},
        {"unshaped/26/light/glyphs/png0", 0x6F40ED98U},
        {"unshaped/26/light/pango", 0x02A9C354U},
        {"unshaped/26/dark/glyphs", 0x34FF0D78U},
        {"unshaped/26/dark/glyphs/png1", 0xB772618EU},
        {"unshaped/26/dark/glyphs/png0", 0x09C57AE9U},
        {"unshaped/26/dark/pango", 0x34FF0D78U},
        {"unshaped/40/light/glyphs", 0xC334D1CCU},
        {"unshaped/40/light/pango", 0xC334D1CCU},
        {"unshaped/40/dark/glyphs", 0x1C9BBBA9U},
        {"unshaped/40/dark/pango", 0x1C9BBBA9U},
    };
    ReadableColours readable;
    for (const FigureSet& set : figureSets())
        for (int height : {22, 26, 40})
            for (bool dark : {false, true})
                for (bool glyphs : {true, false}) {
                    // A new renderer for each picture. Its slots only grow, so one kept from a
                    // wider set would widen the pictures after it and make the sums depend on the
                    // order of the loops.
                    WidePicture renderer;
                    // New as well, because the level set to 0 below would otherwise stay for the
                    // next picture.
                    PngEncoder encoder;
                    renderer.panelHeight = height;
                    renderer.reuseGlyphs = glyphs;
                    // The captions get the same treatment as the segments' colours, against the
                    // same background, and it has to be set before the drawing.
                    renderer.captionColour = readable.rgb(parse_colour("#4090FF"), panel_background(dark));
                    const std::vector<CoreUsage> cores = someCores(set.cpus);
                    cairo_surface_t* picture = renderer.draw(onPanel(set.segments, dark, readable), cores);
                    // Must spell the table's names exactly, as in "typical/22/light/glyphs"; a
                    // part added here needs every row renamed.
                    const std::string name = std::string(set.name) + "/" + std::to_string(height) +
                                             (dark ? "/dark" : "/light") + (glyphs ? "/glyphs" : "/pango");
                    check(expected, name, canvasCrc(picture));
                    // The PNG is made from the canvas alone, and both ways of placing text give
                    // the same canvas, so encoding the other one would only repeat this sum.
                    if (glyphs && height == 26) {
                        // Encoded at the encoder's own level first. The level stays once it is
                        // set, so "png1" has to be taken before the change to 0.
                        check(expected, name + "/png1", bytesCrc(encoder.encode(picture)));
                        encoder.compressionLevel = 0;
                        check(expected, name + "/png0", bytesCrc(encoder.encode(picture)));
                    }
                }
}

// Slots only grow: a second picture with narrower figures keeps the first one's width.
TEST(LabelPictures, AWidePictureAfterAnotherIsThatOfBefore) {
    const std::map<std::string, std::uint32_t> expected = {
        {"second", 0x65E9B9EAU},
    };
    WidePicture renderer;
    renderer.panelHeight = 26;
    // Only here to set the slot widths; the picture itself is not looked at.
    renderer.draw(figureSets()[0].segments, someCores(15));
    std::vector<Segment> narrower = figureSets()[0].segments;
    // Segments 0 and 3 of "typical" are the CPU and the network. Both values become shorter than
    // those just drawn, so their slots have to keep more room than the new text needs.
    narrower[0].value = "5%";
    narrower[3].value = "\u2191 0B \u2193 0B";
    // A new renderer would have no wider slots to keep, so this sum belongs to the second drawing
    // and not to the figures alone.
    check(expected, "second", canvasCrc(renderer.draw(narrower, someCores(15))));
}

TEST(LabelPictures, SquarePicturesAreThoseOfBefore) {
    // Five squares at three sizes on two backgrounds make 30 sums. Those of "bars" are equal on
    // light and dark: the background only enters through the colours of the digits and the memory,
    // and that square has neither.
    const std::map<std::string, std::uint32_t> expected = {
        {"all/16/light", 0x7C76A859U},
        {"all/16/dark", 0x67B11CC5U},
        {"all/22/light", 0xDD8166E0U},
        {"all/22/dark", 0x1C325FDDU},
        {"all/44/light", 0x75A46F7DU},
        {"all/44/dark", 0x2C5A7A5BU},
        {"digits/16/light", 0xF7BA1E0BU},
        {"digits/16/dark", 0x01E5F010U},
        {"digits/22/light", 0x869D8F70U},
        {"digits/22/dark", 0x983E611EU},
        {"digits/44/light", 0xB21A561BU},
        {"digits/44/dark", 0xDB3AF038U},
        {"bars/16/light", 0xED2003D3U},
        {"bars/16/dark", 0xED2003D3U},
        {"bars/22/light", 0xF2CDC0E5U},
        {"bars/22/dark", 0xF2CDC0E5U},
        {"bars/44/light", 0x949F9B62U},
        {"bars/44/dark", 0x949F9B62U},
        {"memory/16/light", 0x576CF468U},
        {"memory/16/dark", 0x28088E28U},
        {"memory/22/light", 0xB042B329U},
        {"memory/22/dark", 0xB6F15102U},
        {"memory/44/light", 0x4A72A97AU},
        {"memory/44/dark", 0x443625C5U},
        {"degrees/16/light", 0x4DCE7AE8U},
        {"degrees/16/dark", 0x81E73435U},
        {"degrees/22/light", 0xF6DEFE3CU},
        {"degrees/22/dark", 0xDAA27661U},
        {"degrees/44/light", 0x99EC51B8U},
        {"degrees/44/dark", 0x690FC6D6U},
    };
    struct Square {
        const char* name;
        const char* digits;
        int cpus;
        double memory;  // < 0: none
    };
    // Each part appears alone at least once, and "all" puts the three together. "100" is the
    // widest number, and the 96 cores of "bars" are more than even the 44 pixel square has
    // columns.
    const Square squares[] = {
        {"all", "37", 15, 0.42},
        {"digits", "100", 0, -1},
        {"bars", "", 96, -1},
        {"memory", "", 4, 0.9},
        {"degrees", "52\u00B0", 0, 0.05},
    };
    ReadableColours readable;
    // One renderer draws all thirty, unlike the wide pictures, so the sums also cover a change of
    // size from one drawing to the next.
    CompactPicture label;
    for (const Square& s : squares)
        for (int size : {16, 22, 44})
            for (bool dark : {false, true}) {
                SquareFigures figures;
                figures.digits = s.digits;
                figures.digitsColor = readable.hex("#FF6EB4", panel_background(dark));
                // For 0 CPUs this is an empty list, which is how a square without bars is asked
                // for.
                figures.cores = someCores(s.cpus);
                // Left untouched for a negative value, so the figure stays absent; a fraction of 0
                // would instead ask for an empty memory figure.
                if (s.memory >= 0) figures.memoryFraction = s.memory;
                // Set even where there is no memory figure. The equal sums of "bars" on both
                // backgrounds show that the colour then has no effect.
                figures.memoryColor = readable.hex("#40E0E0", panel_background(dark));
                const std::string name = std::string(s.name) + "/" + std::to_string(size) + (dark ? "/dark" : "/light");
                check(expected, name, canvasCrc(label.draw(figures, size)));
            }
}
