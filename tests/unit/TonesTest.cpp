// The popup's tones against the pages they are drawn on: small text 4.5:1, a bar 3:1 against the page
// and against the grey track under it, in both themes. The light theme is the toolkit's, so both of its
// usual page colours count.

#include <gtest/gtest.h>

#include <vector>

#include "label/ReadableColours.h"
#include "ui/Tones.h"

namespace {

struct Page {
    const char* name;
    Rgb colour;
    bool dark;
};

const Page kPages[] = {
    {"Adwaita", parse_colour("#F6F5F4"), false},
    {"white", parse_colour("#FFFFFF"), false},
    {"dark", parse_colour("#2D2D2D"), true},
};

// The bars' track: mid grey at a fifth over the page (draw/BarDrawing).
Rgb track_on(const Rgb& page) {
    auto over = [](double c) { return c * 0.8 + 0.5 * 0.2; };
    return {over(page.red), over(page.green), over(page.blue)};
}

}  // namespace

TEST(Tones, EveryTextReadsOnItsPage) {
    for (const Page& page : kPages)
        for (int t = 0; t < kTextToneCount; ++t) {
            const Rgb colour = text_tone(static_cast<TextTone>(t), page.dark);
            EXPECT_GE(contrast_ratio(colour, page.colour), 4.5) << page.name << " text tone " << t << " "
                                                                 << colour_text(colour);
        }
}

TEST(Tones, EveryBarStandsOutFromPageAndTrack) {
    for (const Page& page : kPages)
        for (int t = 0; t < kBarToneCount; ++t) {
            const Rgb colour = bar_tone(static_cast<BarTone>(t), page.dark);
            EXPECT_GE(contrast_ratio(colour, page.colour), 3.0) << page.name << " bar tone " << t;
            EXPECT_GE(contrast_ratio(colour, track_on(page.colour)), 3.0) << page.name << " bar tone " << t
                                                                           << " on the track";
        }
}

TEST(Tones, BandsPickTheirTones) {
    EXPECT_EQ(cpu_bar_tone(49.9, false), BarTone::cyan);
    EXPECT_EQ(cpu_bar_tone(50, false), BarTone::blue);
    EXPECT_EQ(cpu_bar_tone(80, false), BarTone::purple);
    EXPECT_EQ(cpu_bar_tone(10, true), BarTone::green);
    EXPECT_EQ(cpu_bar_tone(79.9, true), BarTone::yellow);
    EXPECT_EQ(cpu_bar_tone(100, true), BarTone::orange);
    EXPECT_EQ(process_load_tone(49.9), TextTone::loadLight);
    EXPECT_EQ(process_load_tone(99.9), TextTone::loadBusy);
    EXPECT_EQ(process_load_tone(100), TextTone::loadHeavy);
}

TEST(Tones, ProcessCellsTakeTheirColumnsTone) {
    const TextStyle plain{8, 0, "monospace"};
    for (const bool dark : {false, true}) {
        const TextStyle memory = cell_style(plain, CellTone::memory, 0, dark);
        EXPECT_TRUE(memory.coloured);
        EXPECT_EQ(parse_colour(colour_text({memory.red / 65535.0, memory.green / 65535.0, memory.blue / 65535.0})),
                  text_tone(TextTone::memory, dark));
        EXPECT_EQ(memory.sizePt, 8);
        const TextStyle heavy = cell_style(plain, CellTone::load, 250, dark);
        EXPECT_EQ(colour_text({heavy.red / 65535.0, heavy.green / 65535.0, heavy.blue / 65535.0}),
                  colour_text(text_tone(TextTone::loadHeavy, dark)));
        EXPECT_FALSE(cell_style(plain, CellTone::plain, 0, dark).coloured);
    }
}
