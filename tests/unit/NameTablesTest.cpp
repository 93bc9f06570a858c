// The tables of names behind the theme and panel style settings and the
// popup's pages: every name reads back as its value, and any other text (a
// typo, another letter case, a name from a newer version) falls back to the
// default rather than to a neighbouring entry.

#include <gtest/gtest.h>

#include <string>

#include "settings/PanelStyleSetting.h"
#include "settings/Theme.h"
#include "ui/Page.h"

namespace {

// A name or a value listed twice fails too: the lookup finds the first row.
template <typename Table, typename FromName, typename ToName>
void expectRoundTrip(const Table& table, FromName fromName, ToName toName) {
    for (const auto& row : table) {
        EXPECT_EQ(fromName(row.name), row.value) << row.name;
        EXPECT_EQ(toName(row.value), row.name);
    }
    for (const char* other : {"", "AUTO", "Dark", "wide ", " auto", "tall", "automatic", "Processes", "myprocesses"})
        EXPECT_EQ(fromName(other), table.front().value) << '"' << other << '"';
}

TEST(NameTables, NamesRoundTripAndOtherTextGivesTheDefault) {
    expectRoundTrip(themeNames, theme_from_name, theme_name);
    EXPECT_EQ(themeNames.front().value, Theme::automatic);
    expectRoundTrip(panelStyleNames, panel_style_from_name, panel_style_name);
    EXPECT_EQ(panelStyleNames.front().value, PanelStyleSetting::automatic);
    expectRoundTrip(pageTable, page_from_name, page_name);
    EXPECT_EQ(pageTable.front().value, Page::cpu);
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
