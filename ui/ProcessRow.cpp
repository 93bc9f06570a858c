/*
 * Keeps a row's selected state as data on the widget itself: process_row_set_selected writes it
 * and announces the change, and row_states reads it back when the row's accessible is asked for
 * its states.
 */
#include "ui/ProcessRow.h"

#include <gtk/gtk-a11y.h>

// A process row: an event box whose accessible tells screen readers that it can be selected and
// whether it is, so that choosing a row is announced like a selection in any list.
struct MeridotProcessRow {
    // Must stay the first member: GObject casts a row pointer straight to its parent type.
    GtkEventBox parent;
};
struct MeridotProcessRowClass {
    GtkEventBoxClass parent_class;
};
struct MeridotProcessRowAccessible {
    GtkContainerAccessible parent;
};
struct MeridotProcessRowAccessibleClass {
    GtkContainerAccessibleClass parent_class;
};

namespace {

const char* const kRowSelectedKey = "meridot-row-selected";

GType meridot_process_row_get_type();
GType meridot_process_row_accessible_get_type();

G_DEFINE_TYPE(MeridotProcessRowAccessible, meridot_process_row_accessible, GTK_TYPE_CONTAINER_ACCESSIBLE)

AtkStateSet* row_states(AtkObject* object) {
    // The parent's set comes first, so its states are kept; the caller owns the returned
    // reference.
    AtkStateSet* states = ATK_OBJECT_CLASS(meridot_process_row_accessible_parent_class)->ref_state_set(object);
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(object));
    if (!widget) return states;  // the row is gone: the parent already said "defunct"
    atk_state_set_add_state(states, ATK_STATE_SELECTABLE);
    if (g_object_get_data(G_OBJECT(widget), kRowSelectedKey)) atk_state_set_add_state(states, ATK_STATE_SELECTED);
    return states;
}

void meridot_process_row_accessible_class_init(MeridotProcessRowAccessibleClass* klass) {
    ATK_OBJECT_CLASS(klass)->ref_state_set = row_states;
}
void meridot_process_row_accessible_init(MeridotProcessRowAccessible*) {}

G_DEFINE_TYPE(MeridotProcessRow, meridot_process_row, GTK_TYPE_EVENT_BOX)

void meridot_process_row_class_init(MeridotProcessRowClass* klass) {
    // Set on the class, so that GTK gives a row this accessible when one is first requested.
    gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), meridot_process_row_accessible_get_type());
}
void meridot_process_row_init(MeridotProcessRow*) {}

}  // namespace

GtkWidget* process_row_new() { return GTK_WIDGET(g_object_new(meridot_process_row_get_type(), nullptr)); }

void process_row_set_selected(GtkWidget* row, bool selected) {
    GtkStyleContext* style = gtk_widget_get_style_context(row);
    if (selected)
        gtk_style_context_add_class(style, "selected-process");
    else
        gtk_style_context_remove_class(style, "selected-process");
    // True is stored as pointer 1; false becomes null, which removes the key, so row_states needs
    // only a null test. Stored before the notification, so a screen reader that queries at once
    // gets the new state.
    g_object_set_data(G_OBJECT(row), kRowSelectedKey, GINT_TO_POINTER(selected));
    if (AtkObject* item = gtk_widget_get_accessible(row)) atk_object_notify_state_change(item, ATK_STATE_SELECTED, selected);
}
