#pragma once
// Small widget helpers shared by the popup's pages: labels with Pango
// attributes, sizes that follow the desktop's interface font, what a screen
// reader announces, and emptying a box before it is refilled.

#include <gtk/gtk.h>

#include <string>

/// Text attributes of a label; 0 (or null) leaves that attribute to the theme.
struct TextStyle {
    int sizePt = 0;              // at the toolkit's default 10 pt interface font; kept in that proportion to
                                 // the desktop's interface font as it changes
    int weight = 0;              // Pango weight, e.g. 500, 600
    const char* family = nullptr;
    bool coloured = false;       // use red, green, blue (16-bit channels)
    guint16 red = 0;
    guint16 green = 0;
    guint16 blue = 0;
    bool figures = false;        // tabular figures: every digit as wide as the next
};

/// The style of figures (percentages, rates, counts) in the desktop's interface font with tabular
/// figures, at `sizePt` as TextStyle takes it (0: the interface font's own size).
constexpr TextStyle figure_style(int sizePt = 0, int weight = 0) {
    TextStyle style;
    style.sizePt = sizePt;
    style.weight = weight;
    style.figures = true;
    return style;
}

/// The style class that gives a widget's text tabular figures through the stylesheet (".figures").
inline constexpr const char* kFiguresClass = "figures";
/// The attributes of figure_style(sizePt) as a new list, for a cell renderer's "attributes" property
/// (a table's cells take no style classes of their own); the caller unrefs it.
PangoAttrList* figure_attributes(int sizePt = 0);
/// Gives a text cell renderer the figures' font: the interface font with tabular figures.
void use_figure_font(GtkCellRenderer* renderer, int sizePt = 0);

/// The interface font size the pages' fixed sizes are written for, in points (the toolkit's default).
inline constexpr double kDesignFontPt = 10.0;

/// The size of a font name such as "Cantarell 14" or "Sans 18px" over kDesignFontPt
/// (pixels count at 96 per inch), kept within 0.5 to 4; 1 when the name gives no size.
double font_scale_of(const char* fontName);
/// font_scale_of() the desktop's interface font (the toolkit's gtk-font-name); 1 without toolkit settings.
double font_scale();
/// A length in pixels written for the default font, scaled by font_scale() and rounded.
int scaled(int pixels);

/// The style as Pango attributes; the size as a scale of the widget's own font, so that it follows
/// the desktop's interface font when that changes. The caller unrefs the list.
PangoAttrList* text_attributes(const TextStyle& style);
/// Replaces the label's attributes with the style's.
void apply_text_style(GtkWidget* label, const TextStyle& style);
/// A new label showing `text` as plain text (never parsed as markup) in the given style.
GtkWidget* styled_label(const std::string& text, const TextStyle& style);
/// The most a page asks of the screen's height, in pixels at the default interface font: with the popup's
/// header it fits a 1280x800 screen under its panel.
inline constexpr int kMostPageHeight = 640;
/// A scrolled window around `content`, as high as the content is up to kMostPageHeight (scaled), only then
/// with a scroll bar; `width` is a first guess of the content's width.
GtkWidget* page_scroller(GtkWidget* content, int width);
/// Keeps the page_scroller's smallest height at its content's height for the width it has, up to
/// kMostPageHeight: a popup of no fixed height opens at its content's smallest height, which a scrolled
/// window would otherwise make a sliver. Call after a change of the content.
void keep_page_height(GtkWidget* scroller);

/// Destroys every child of a container.
void destroy_children(GtkWidget* container);

/// Sets the name a screen reader announces for the widget.
void set_accessible_name(GtkWidget* widget, const std::string& name);
/// Tells screen readers that `label` is the label of `widget` (both directions of the relation).
void set_labelled_by(GtkWidget* widget, GtkWidget* label);

/// The direction of a text's first letter with a strong direction; GTK_TEXT_DIR_NONE for
/// figures, blanks and punctuation only.
GtkTextDirection text_direction_of(const std::string& text);
/// Sets the label's text and lays it out in that text's own direction, so that a Latin
/// name in a right-to-left page keeps its start, and its ellipsis, where Latin text has them.
void set_text_in_own_direction(GtkWidget* label, const std::string& text);

/// Puts the label's text at the start of the page's line (the left, or the right in a right-to-left
/// page) whatever the text's own direction, as set_text_in_own_direction() left it.
void keep_at_page_start(GtkWidget* label);

/// The back button's text: an arrow that points toward the start of a line in the
/// language's direction (left in left-to-right languages, right in right-to-left ones), a blank, the word.
std::string back_label(const std::string& word, bool rightToLeft);

/// From now on, tags the text of every widget with the interface language, so that a
/// script shared by several languages (Han: Chinese, Japanese) gets that language's
/// fonts and glyph forms even where the locale says otherwise. Once per process.
void tag_widgets_with_interface_language();
