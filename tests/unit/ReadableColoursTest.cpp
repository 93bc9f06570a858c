// Label colours readable on light and dark panels; the user's own colours untouched.

#include <gtest/gtest.h>

#include <cstdio>

#include "MetricsTestSupport.h"
#include "SettingsTestSupport.h"
#include "draw/Colour.h"
#include "label/LabelSegments.h"
#include "label/PanelLabel.h"
#include "label/ReadableColours.h"
#include "metrics/SystemInfo.h"
#include "settings/Settings.h"

TEST(ReadableColours, DefaultsGetAtLeastFourAndAHalfToOneOnBothPanels) {
    const Rgb light = panel_background(false), dark = panel_background(true);
    EXPECT_EQ(colour_text(dark), "#353535") << "Adwaita-dark's panel, not its windows' #2D2D2D";
    // The default label colours, as drawn on the Xfce panel's light background they reached 1.49 to 2.9:1;
    // the caption, made readable for #2D2D2D, had 4.14:1 on Adwaita-dark's #353535.
    for (const char* colour : {"#40E0E0", "#FF6EB4", "#4090FF", "#FFA500", "#00FF00", "#FFFFFF", "#000000"}) {
        for (const Rgb& background : {light, dark}) {
            const Rgb drawn = readable_on(parse_colour(colour), background);
            EXPECT_GE(contrast_ratio(drawn, background), 4.5) << colour;
        }
        // Made for the dark panel, also readable on a darker one.
        EXPECT_GE(contrast_ratio(readable_on(parse_colour(colour), dark), parse_colour("#2D2D2D")), 4.5) << colour;
    }
    // A colour that is readable already stays exactly as it is.
    EXPECT_EQ(colour_text(readable_on(parse_colour("#FF6EB4"), dark)), "#FF6EB4");
    EXPECT_NEAR(contrast_ratio(parse_colour("#FFFFFF"), parse_colour("#000000")), 21.0, 1e-9);
}

TEST(ReadableColours, OnlyTheDefaultsAreChangedNeverTheUsersChoice) {
    settings_test::TempHome home;
    metrics_test::RootGuard root{metrics_test::fixture("ht16-coretemp")};
    Settings settings;
    settings.items = {{MenuBarItemType::cpuPercent, true}, {MenuBarItemType::memoryFree, true}};
    settings.colors["memoryFree"] = "#40E0E0";  // chosen, even though it reads badly on a light panel
    SystemInfo info;
    const Rgb light = panel_background(false);
    const auto segments = label_segments(settings, info, &light);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_NE(segments[0].color, "#FF6EB4");
    EXPECT_GE(contrast_ratio(parse_colour(segments[0].color), light), 4.5);
    EXPECT_EQ(segments[1].color, "#40E0E0");
    EXPECT_EQ(label_segments(settings, info)[0].color, "#FF6EB4") << "no panel given: the colours as set";
}

// The remembered colours must be those readable_on gives for that very background, also once the memory
// has been started over.
TEST(ReadableColours, RememberedColoursFollowTheBackground) {
    const Rgb light = panel_background(false), dark = panel_background(true);
    ReadableColours remembered;
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 100; ++i) {
            char colour[8];
            std::snprintf(colour, sizeof colour, "#%02X%02X%02X", i * 2, 255 - i, (i * 37) % 256);
            for (const Rgb& background : {light, dark, light}) {
                const Rgb expected = readable_on(parse_colour(colour), background);
                ASSERT_EQ(remembered.hex(colour, background), colour_text(expected)) << colour << " round " << round;
                const Rgb got = remembered.rgb(parse_colour(colour), background);
                ASSERT_EQ(colour_text(got), colour_text(expected)) << colour;
            }
        }
}

// The label object the program owns: captions and default colours follow the panel it is told of, and
// flipping between light and dark panels gives each one's colours again.
TEST(ReadableColours, ThePanelLabelFollowsALightAndADarkPanel) {
    settings_test::TempHome home;
    metrics_test::RootGuard root{metrics_test::fixture("ht16-coretemp")};
    Settings settings;
    settings.items = {{MenuBarItemType::cpuPercent, true}};
    SystemInfo info;
    PanelLabel label;
    const Rgb light = panel_background(false), dark = panel_background(true);
    for (int round = 0; round < 2; ++round) {
        const auto onLight = label.segments(settings, info, false);
        ASSERT_EQ(onLight.size(), 1u);
        EXPECT_GE(contrast_ratio(parse_colour(onLight[0].color), light), 4.5);
        EXPECT_GE(contrast_ratio(label.wide.captionColour, light), 4.5);
        const Rgb captionOnLight = label.wide.captionColour;
        const auto onDark = label.segments(settings, info, true);
        EXPECT_EQ(onDark[0].color, "#FF6EB4") << "readable on a dark panel as it is";
        EXPECT_GE(contrast_ratio(label.wide.captionColour, dark), 4.5);
        EXPECT_NE(label.wide.captionColour, captionOnLight);
    }
}

TEST(ReadableColours, HardToReadIsUnderFourAndAHalfToOneOnThatPanel) {
    const struct {
        const char* colour;
        bool onLight, onDark;
    } rows[] = {
        {"#40E0E0", true, false},  // the default memory cyan: 1.5:1 on the light panel
        {"#4090FF", true, true},   // the default caption blue: 2.9:1 on light, 3.9:1 on Adwaita-dark's panel
        {"#595959", false, true},  // dark grey: 6.4:1 on light, 1.8:1 on dark
        {"#FFFFFF", true, false},
        {"#000000", false, true},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(hard_to_read_on_panel(parse_colour(row.colour), false), row.onLight) << row.colour;
        EXPECT_EQ(hard_to_read_on_panel(parse_colour(row.colour), true), row.onDark) << row.colour;
    }
}
