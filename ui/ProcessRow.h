#pragma once
// One row of a process page: an event box whose accessible tells screen
// readers that it can be selected and whether it is, so that choosing a row is
// announced like a selection in any list.

#include <gtk/gtk.h>

/// A new, empty row (a floating reference, like any new widget).
GtkWidget* process_row_new();
/// Marks the row selected or not: the "selected-process" style class, which the stylesheet tints, and the
/// selected state that screen readers are told of.
void process_row_set_selected(GtkWidget* row, bool selected);
