// The keys that move between the popup's pages, from the page table's order.

#include <gtest/gtest.h>

#include "ui/PageBar.h"

namespace {

// Both ends are taken from the table, so reordering the pages does not break the rows below.
constexpr Page first = pageTable.front().value;
constexpr Page last = pageTable.back().value;

// A digit names a place whatever page is shown: Alt+1 on the first page gives that page itself,
// not an empty result.
TEST(PageBarTest, KeysLeadToThePageBesideOrInThatPlace) {
    const auto ctrl = GDK_CONTROL_MASK;
    const auto alt = GDK_MOD1_MASK;
    struct Row {
        Page from;
        guint keyval;
        guint state;
        // Empty when the key is not one for changing pages.
        std::optional<Page> to;
        const char* rule;
    };
    // The rows index up to pageTable[2], so the table needs at least three pages. Num Lock is
    // ignored among the modifiers, but Shift is not.
    const Row rows[] = {
        {first, GDK_KEY_Page_Down, ctrl, pageTable[1].value, "Ctrl+Page Down: the next page"},
        {last, GDK_KEY_Page_Down, ctrl, first, "after the last page the first"},
        {first, GDK_KEY_Page_Up, ctrl, last, "before the first page the last"},
        {pageTable[2].value, GDK_KEY_KP_Page_Up, ctrl, pageTable[1].value, "the keypad's Page Up"},
        {first, GDK_KEY_Page_Down, ctrl | GDK_MOD2_MASK, pageTable[1].value, "Num Lock on changes nothing"},
        {first, GDK_KEY_Page_Down, ctrl | GDK_SHIFT_MASK, std::nullopt, "Ctrl+Shift+Page Down is another key"},
        {first, GDK_KEY_Page_Down, 0, std::nullopt, "Page Down alone scrolls the page"},
        {last, GDK_KEY_1, alt, first, "Alt+1: the first page"},
        {first, GDK_KEY_3, alt, pageTable[2].value, "Alt+3: the third"},
        {first, GDK_KEY_KP_2, alt, pageTable[1].value, "the keypad's digits too"},
        {first, GDK_KEY_1, ctrl, std::nullopt, "Ctrl+1 is not a page key"},
        {first, GDK_KEY_0, alt, std::nullopt, "no place 0"},
        {first, GDK_KEY_a, alt, std::nullopt, "Alt+letter: a mnemonic, not a page"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(PageBar::pageForKey(r.from, r.keyval, static_cast<GdkModifierType>(r.state)), r.to) << r.rule;

    // Every page up to the ninth has its Alt key, and no place past the last page leads anywhere.
    for (std::size_t i = 0; i < pageTable.size() && i < 9; ++i)
        EXPECT_EQ(PageBar::pageForKey(first, GDK_KEY_1 + static_cast<guint>(i), alt), pageTable[i].value);
    // With nine pages no digit is left over: GDK_KEY_1 + 9 is already the colon. With six pages
    // the key tried is Alt+7, the first place past the end.
    if (pageTable.size() < 9) {
        EXPECT_EQ(PageBar::pageForKey(first, GDK_KEY_1 + static_cast<guint>(pageTable.size()), alt), std::nullopt);
    }
}

}  // namespace
