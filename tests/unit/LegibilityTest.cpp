// The pure parts of legibility: the interface font's scale, a text's own
// direction, the back arrow, the stylesheet's font sizes and the tables' ellipsis.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "i18n/i18n_data.h"
#include "ui/ViewHelpers.h"

TEST(InterfaceFont, ScaleIsTheSizeOverTenPoints) {
    const std::pair<const char*, double> rows[] = {
        {"Sans 10", 1.0},
        {"Cantarell 14", 1.4},
        {"DejaVu Sans Bold 7.5", 0.75},
        {"Sans 20px", 1.5},       // pixels at 96 per inch: 15 pt
        {"Sans", 1.0},            // no size: the default
        {"", 1.0},
        {nullptr, 1.0},
        {"Sans 2", 0.5},          // kept within 0.5 to 4
        {"Sans 96", 4.0},
    };
    for (const auto& [name, scale] : rows) EXPECT_DOUBLE_EQ(font_scale_of(name), scale) << (name ? name : "null");
}

TEST(TextDirection, FirstStrongLetterDecides) {
    const std::pair<const char*, GtkTextDirection> rows[] = {
        {"firefox", GTK_TEXT_DIR_LTR},
        {"12:30 firefox", GTK_TEXT_DIR_LTR},  // figures and punctuation have no direction
        {"חזרה", GTK_TEXT_DIR_RTL},
        {"(العربية) abc", GTK_TEXT_DIR_RTL},
        {"gnome שלום", GTK_TEXT_DIR_LTR},
        {"1234 %", GTK_TEXT_DIR_NONE},
        {"", GTK_TEXT_DIR_NONE},
        {"\xff\xfe", GTK_TEXT_DIR_NONE},      // not UTF-8
    };
    for (const auto& [text, direction] : rows) EXPECT_EQ(text_direction_of(text), direction) << text;
}

TEST(BackButton, ArrowPointsTowardTheStartOfALine) {
    EXPECT_EQ(back_label("Back", false), "\u25C0 Back");
    EXPECT_EQ(back_label("חזרה", true), "\u25B6 חזרה");
}

TEST(TranslationTables, EllipsisIsOneCharacter) {
    for (const auto& lang : i18n_data::LANGS)
        for (std::size_t k = 0; k < i18n_data::KEY_COUNT; ++k)
            EXPECT_EQ(std::strstr(lang.values[k], "..."), nullptr) << lang.code << " " << i18n_data::KEYS[k];
}
