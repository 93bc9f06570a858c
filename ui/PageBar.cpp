#include "ui/PageBar.h"

#include <cstddef>
#include <string>

namespace {

// The modifiers that count for the page keys; Caps Lock, Num Lock (Mod2) and
// the like do not.
constexpr guint kPageKeyModifiers = GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SHIFT_MASK | GDK_SUPER_MASK;

// 1 to 9 for the digit keys of the top row and of the keypad; 0 for any other key.
int digit_of(guint keyval) {
    if (keyval >= GDK_KEY_1 && keyval <= GDK_KEY_9) return static_cast<int>(keyval - GDK_KEY_0);
    if (keyval >= GDK_KEY_KP_1 && keyval <= GDK_KEY_KP_9) return static_cast<int>(keyval - GDK_KEY_KP_0);
    return 0;
}

}  // namespace

PageBar::PageBar() {
    root = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    GSList* group = nullptr;
    for (std::size_t i = 0; i < pageTable.size(); ++i) {
        const Page page = pageTable[i].value;
        // Radio buttons drawn as buttons: one of them is pressed in, and a
        // screen reader hears each as a radio button, "checked" for the page shown.
        GtkWidget* button = gtk_radio_button_new_with_label(group, page_title(page).c_str());
        group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(button));
        gtk_toggle_button_set_mode(GTK_TOGGLE_BUTTON(button), FALSE);
        gtk_style_context_add_class(gtk_widget_get_style_context(button), "page-button");
        gtk_widget_set_halign(gtk_bin_get_child(GTK_BIN(button)), GTK_ALIGN_START);
        if (i < 9) gtk_widget_set_tooltip_text(button, ("Alt+" + std::to_string(i + 1)).c_str());
        g_object_set_data(G_OBJECT(button), "page", GINT_TO_POINTER(static_cast<int>(i)));
        g_signal_connect(button, "toggled", G_CALLBACK(onToggled), this);
        g_signal_connect(button, "key-press-event", G_CALLBACK(onKeyPress), this);
        gtk_box_pack_start(GTK_BOX(root), button, FALSE, FALSE, 0);
        buttons.push_back(button);
    }
}

void PageBar::setCurrent(Page page) {
    GtkWidget* button = buttons[static_cast<std::size_t>(index_in(pageTable, page))];
    settingCurrent = true;
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), TRUE);
    settingCurrent = false;
    for (GtkWidget* other : buttons) gtk_widget_set_can_focus(other, other == button);
}

void PageBar::focusCurrent() {
    for (GtkWidget* button : buttons)
        if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button))) gtk_widget_grab_focus(button);
}

std::optional<Page> PageBar::pageForKey(Page current, guint keyval, GdkModifierType state) {
    const guint held = state & kPageKeyModifiers;
    const int count = static_cast<int>(pageTable.size());
    const int at = index_in(pageTable, current);
    if (held == GDK_CONTROL_MASK) {
        if (keyval == GDK_KEY_Page_Down || keyval == GDK_KEY_KP_Page_Down)
            return pageTable[static_cast<std::size_t>((at + 1) % count)].value;
        if (keyval == GDK_KEY_Page_Up || keyval == GDK_KEY_KP_Page_Up)
            return pageTable[static_cast<std::size_t>((at + count - 1) % count)].value;
    }
    if (held == GDK_MOD1_MASK) {
        const int place = digit_of(keyval);
        if (place >= 1 && place <= count) return pageTable[static_cast<std::size_t>(place - 1)].value;
    }
    return std::nullopt;
}

gboolean PageBar::onKeyPress(GtkWidget* button, GdkEventKey* event, void* data) {
    auto* self = static_cast<PageBar*>(data);
    const int count = static_cast<int>(self->buttons.size());
    const int at = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "page"));
    int to = at;
    if (event->keyval == GDK_KEY_Down || event->keyval == GDK_KEY_KP_Down) to = (at + 1) % count;
    else if (event->keyval == GDK_KEY_Up || event->keyval == GDK_KEY_KP_Up) to = (at + count - 1) % count;
    else return FALSE;
    // Pressed in as a click does it: onChosen shows the page.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(self->buttons[static_cast<std::size_t>(to)]), TRUE);
    self->focusCurrent();
    return TRUE;
}

void PageBar::onToggled(GtkToggleButton* button, void* data) {
    auto* self = static_cast<PageBar*>(data);
    // Each change lets one button out and presses another in: only the latter says which page.
    if (!gtk_toggle_button_get_active(button) || self->settingCurrent || !self->onChosen) return;
    const int index = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "page"));
    self->onChosen(pageTable[static_cast<std::size_t>(index)].value);
}
