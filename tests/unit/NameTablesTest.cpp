// The tables of names behind the theme and panel style settings: every name
// reads back as its value, and any other text (a typo, another letter case, a
// name from a newer version) falls back to the default rather than to a
// neighbouring entry.

#include <gtest/gtest.h>

#include <string>

#include "settings/PanelStyleSetting.h"
#include "settings/Theme.h"

namespace {

template <typename Table, typename FromName, typename ToName>
void expectRoundTrip(const Table& table, FromName fromName, ToName toName) {
    for (const auto& row : table) {
        EXPECT_EQ(fromName(row.name), row.value) << row.name;
        EXPECT_EQ(toName(row.value), row.name);
        EXPECT_FALSE(row.labelKey.empty()) << row.name << " has no entry text";
    }
    for (const char* other : {"", "AUTO", "Dark", "wide ", " auto", "tall", "automatic"})
        EXPECT_EQ(fromName(other), table.front().value) << '"' << other << '"';
}

TEST(NameTables, NamesRoundTripAndOtherTextGivesTheDefault) {
    expectRoundTrip(themeNames, theme_from_name, theme_name);
    EXPECT_EQ(themeNames.front().value, Theme::automatic);
    expectRoundTrip(panelStyleNames, panel_style_from_name, panel_style_name);
    EXPECT_EQ(panelStyleNames.front().value, PanelStyleSetting::automatic);
}

TEST(NameTables, StoredNamesAreTheFileFormat) {
    // Written into settings.conf by every earlier version: they must never change.
    EXPECT_EQ(theme_name(Theme::automatic), "auto");
    EXPECT_EQ(theme_name(Theme::light), "light");
    EXPECT_EQ(theme_name(Theme::dark), "dark");
    EXPECT_EQ(panel_style_name(PanelStyleSetting::automatic), "auto");
    EXPECT_EQ(panel_style_name(PanelStyleSetting::wide), "wide");
    EXPECT_EQ(panel_style_name(PanelStyleSetting::compact), "compact");
}

}  // namespace
