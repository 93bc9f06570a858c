#pragma once
// Small widget helpers shared by the popup's pages: labels with Pango
// attributes, and emptying a box before it is refilled.

#include <gtk/gtk.h>

#include <string>

/// Text attributes of a label; 0 (or null) leaves that attribute to the theme.
struct TextStyle {
    int sizePt = 0;
    int weight = 0;              // Pango weight, e.g. 500, 600
    const char* family = nullptr;
    bool coloured = false;       // use red, green, blue (16-bit channels)
    guint16 red = 0;
    guint16 green = 0;
    guint16 blue = 0;
};

/// Replaces the label's attributes with the style's.
void apply_text_style(GtkWidget* label, const TextStyle& style);
/// A new label showing `text` as plain text (never parsed as markup) in the given style.
GtkWidget* styled_label(const std::string& text, const TextStyle& style);
/// Destroys every child of a container.
void destroy_children(GtkWidget* container);
