#include "ui/Palette.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The whole stylesheet, one rule per source line (adjacent literals: nothing
// between rules in the text).
const char* const kLightCss =
    "window {  background-color: @theme_bg_color;  border-radius: 10px;  border: 1px solid alpha(@theme_fg_color, 0.15);  box-shadow: 0 8px 30px alpha(black, 0.25), 0 2px 8px alpha(black, 0.12);}"
    ".selected-process {  background-color: alpha(@theme_selected_bg_color, 0.2);  border-radius: 4px;}"
    "button {  padding: 2px 8px;  min-height: 22px;  border-radius: 5px;  border: none;  background: transparent;  color: @theme_fg_color;  transition: background 150ms ease;}"
    "button label { color: @theme_fg_color; }"
    "button:hover  { background: alpha(@theme_fg_color, 0.08); }"
    "button:active { background: alpha(@theme_fg_color, 0.14); }"
    "separator {  background-color: alpha(@theme_fg_color, 0.1);  min-height: 1px;  margin: 2px 0;}"
    "scrollbar slider {  min-width: 4px;  border-radius: 4px;  background-color: alpha(@theme_fg_color, 0.2);}"
    "scrollbar slider:hover { background-color: alpha(@theme_fg_color, 0.35); }"
    "label { padding: 0; }"
    ".setting-row-on {  background-color: @theme_base_color;  border-radius: 6px;  padding: 2px 4px;}"
    ".setting-row-off {  background-color: alpha(@theme_base_color, 0.4);  border-radius: 6px;  padding: 2px 4px;  opacity: 0.7;}"
    "window { color: @theme_fg_color; }";

const char* const kDarkCss =
    "window {  background-color: #2D2D2D;  border-radius: 10px;  border: 1px solid alpha(#EAEAEA, 0.15);  box-shadow: 0 8px 30px alpha(black, 0.45), 0 2px 8px alpha(black, 0.30);}"
    ".selected-process {  background-color: alpha(#3584E4, 0.2);  border-radius: 4px;}"
    "button {  padding: 2px 8px;  min-height: 22px;  border-radius: 5px;  border: none;  background: transparent;  color: #EAEAEA;  transition: background 150ms ease;}"
    "button label { color: #EAEAEA; }"
    "button:hover  { background: alpha(#EAEAEA, 0.08); }"
    "button:active { background: alpha(#EAEAEA, 0.14); }"
    "separator {  background-color: alpha(#EAEAEA, 0.1);  min-height: 1px;  margin: 2px 0;}"
    "scrollbar slider {  min-width: 4px;  border-radius: 4px;  background-color: alpha(#EAEAEA, 0.2);}"
    "scrollbar slider:hover { background-color: alpha(#EAEAEA, 0.35); }"
    "label { padding: 0; }"
    ".setting-row-on {  background-color: #3C3C3C;  border-radius: 6px;  padding: 2px 4px;}"
    ".setting-row-off {  background-color: alpha(#3C3C3C, 0.4);  border-radius: 6px;  padding: 2px 4px;  opacity: 0.7;}"
    "window { color: #EAEAEA; }";

TEST(PaletteTest, FactoriesGiveTheThemeReferencesOrTheFixedDarkColours) {
    const Palette light = Palette::light();
    EXPECT_FALSE(light.dark);
    EXPECT_EQ(light.bg, "@theme_bg_color");
    EXPECT_EQ(light.fg, "@theme_fg_color");
    EXPECT_EQ(light.accent, "@theme_selected_bg_color");
    EXPECT_EQ(light.base, "@theme_base_color");

    const Palette dark = Palette::dark_();
    EXPECT_TRUE(dark.dark);
    EXPECT_EQ(dark.bg, "#2D2D2D");
    EXPECT_EQ(dark.fg, "#EAEAEA");
    EXPECT_EQ(dark.accent, "#3584E4");
    EXPECT_EQ(dark.base, "#3C3C3C");
}

TEST(PaletteTest, StylesheetIsTheThirteenRulesOnOneLine) {
    EXPECT_EQ(build_css(Palette::light()), kLightCss);
    EXPECT_EQ(build_css(Palette::dark_()), kDarkCss);
    EXPECT_EQ(build_css(Palette::dark_()).find('\n'), std::string::npos);
}

TEST(PaletteTest, OnlyTheDarkFlagChoosesTheShadowStrength) {
    // Same colours, other flag: only the window's two shadow alphas change.
    Palette p = Palette::light();
    p.dark = true;
    std::string expected = kLightCss;
    const std::string lightShadow = "alpha(black, 0.25), 0 2px 8px alpha(black, 0.12)";
    expected.replace(expected.find(lightShadow), lightShadow.size(),
                     "alpha(black, 0.45), 0 2px 8px alpha(black, 0.30)");
    EXPECT_EQ(build_css(p), expected);
}

TEST(PaletteTest, ColoursAreInsertedVerbatim) {
    const Palette odd{false, "red; }", "\"fg\"", "", "rgba(1,2,3,0.5)"};
    const std::string css = build_css(odd);
    EXPECT_EQ(css.rfind("window {  background-color: red; };", 0), 0u);
    EXPECT_NE(css.find("alpha(\"fg\", 0.08)"), std::string::npos);
    EXPECT_NE(css.find(".selected-process {  background-color: alpha(, 0.2);"), std::string::npos);
    EXPECT_NE(css.find(".setting-row-on {  background-color: rgba(1,2,3,0.5);"), std::string::npos);
}

TEST(PaletteTest, DarkFlagKeepsWhatWasSet) {
    set_active_dark(true);
    EXPECT_TRUE(active_dark());
    set_active_dark(false);
    EXPECT_FALSE(active_dark());
}

}  // namespace
