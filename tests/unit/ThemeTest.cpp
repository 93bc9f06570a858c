// Reading the desktop's preference: the portal's nested reply and the toolkit
// theme's name. (The whole path, bus and signal included, runs in the desktop
// tests.)

#include <gtest/gtest.h>

#include "app/AppTheme.h"

namespace {

TEST(ThemeTest, PortalReplyIsUnwrappedToItsUnsignedValue) {
    struct Row {
        const char* reply;  // GVariant text of the "(v)" reply
        std::uint32_t scheme;
    };
    const Row rows[] = {
        {"(<<uint32 1>>,)", 1},    // as xdg-desktop-portal 1.16 sends it
        {"(<uint32 2>,)", 2},      // the newer, single wrapping
        {"(<<<uint32 1>>>,)", 1},  // any depth
        {"(<uint32 0>,)", 0},
        {"(<<uint32 7>>,)", 7},    // unknown values pass through; callers treat them as no preference
        {"(<<int32 1>>,)", 0},     // another integer type is no answer
        {"(<<'dark'>>,)", 0},
        {"(<byte 1>,)", 0},
    };
    for (const Row& row : rows) {
        GVariant* reply = g_variant_parse(nullptr, row.reply, nullptr, nullptr, nullptr);
        ASSERT_NE(reply, nullptr) << row.reply;
        EXPECT_EQ(portal_color_scheme(reply), row.scheme) << row.reply;
        g_variant_unref(reply);
    }
    GVariant* wrongShape = g_variant_ref_sink(g_variant_new_uint32(1));
    EXPECT_EQ(portal_color_scheme(wrongShape), 0u) << "a reply that is not a tuple";
    g_variant_unref(wrongShape);
    EXPECT_EQ(portal_color_scheme(nullptr), 0u);
}

TEST(ThemeTest, ThemeNameSaysDarkInAnyCase) {
    const std::pair<const char*, bool> rows[] = {
        {"Adwaita-dark", true}, {"Arc-Dark", true}, {"DARKNESS", true}, {"Adwaita", false},
        {"Breeze", false},      {"", false},        {nullptr, false},
    };
    for (const auto& [name, dark] : rows) EXPECT_EQ(theme_name_is_dark(name), dark) << (name ? name : "(null)");
}

}  // namespace
