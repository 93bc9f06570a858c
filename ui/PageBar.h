#pragma once
// The popup's list of pages at the side of the page: one button per row of the
// page table, in its order, the current one pressed in, so that any page is one
// click away; and the keys that move between pages (Ctrl+Page Up/Down to the
// previous or next, Alt+1 … Alt+9 to the page of that place). The list is one
// stop for Tab, on the current page's button, as a row of tabs is; the arrow
// keys go up and down it.

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <vector>

#include "ui/Page.h"

class PageBar {
public:
    std::function<void(Page)> onChosen;  // a button was pressed in by a click or a key; not for setCurrent()

    /// Builds the column of buttons, none pressed in yet, titled with page_title().
    PageBar();
    PageBar(const PageBar&) = delete;
    PageBar& operator=(const PageBar&) = delete;

    /// The column; the caller packs it (it belongs to the widget tree from then on).
    GtkWidget* root = nullptr;

    /// Presses in the page's button (and lets the others out) without telling onChosen.
    void setCurrent(Page page);

    /// Gives the keyboard focus to the pressed-in button, so that Tab goes on from the page list.
    void focusCurrent();

    /// The page a key press leads to from `current`: Ctrl+Page Down the next page (after the last the first),
    /// Ctrl+Page Up the previous one, Alt+<n> the page in place n (1 to 9, top row or keypad) when there is
    /// one; nullopt for any other key, for a place without a page, and with other modifiers held as well.
    static std::optional<Page> pageForKey(Page current, guint keyval, GdkModifierType state);

private:
    static void onToggled(GtkToggleButton* button, void* bar);
    static gboolean onKeyPress(GtkWidget* button, GdkEventKey* event, void* bar);

    std::vector<GtkWidget*> buttons;  // in the order of pageTable
    bool settingCurrent = false;      // setCurrent() is pressing a button in
};
