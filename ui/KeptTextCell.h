#pragma once

#include <gtk/gtk.h>

// A text cell that keeps the laid-out texts it has drawn. A table redraws every cell of a row when one of
// them changes, and laying a text out (shaping it) is most of what drawing it costs: the unchanged cells
// of a redrawn row, and the texts that many rows share, are drawn from what was laid out before. It is a
// GtkCellRendererText in all else (sizes, properties, what screen readers read).
GtkCellRenderer* kept_text_cell_new();
// Lets go of the kept texts (the table is no longer shown).
void kept_text_cell_forget(GtkCellRenderer* cell);
