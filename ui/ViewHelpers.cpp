#include "ui/ViewHelpers.h"

#include "i18n/L10n.h"

#include <fribidi.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPointsPerPixel = 72.0 / 96.0;  // a "px" font size at the toolkit's reference 96 dpi
constexpr double kMinScale = 0.5;
constexpr double kMaxScale = 4.0;

}  // namespace

double font_scale_of(const char* fontName) {
    if (!fontName || !*fontName) return 1.0;
    PangoFontDescription* font = pango_font_description_from_string(fontName);
    const int size = pango_font_description_get_size(font);  // Pango units: points, or pixels when absolute
    const bool absolute = pango_font_description_get_size_is_absolute(font);
    pango_font_description_free(font);
    if (size <= 0) return 1.0;
    double points = static_cast<double>(size) / PANGO_SCALE;
    if (absolute) points *= kPointsPerPixel;
    return std::clamp(points / kDesignFontPt, kMinScale, kMaxScale);
}

double font_scale() {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return 1.0;
    gchar* name = nullptr;
    g_object_get(settings, "gtk-font-name", &name, nullptr);
    const double scale = font_scale_of(name);
    g_free(name);
    return scale;
}

int scaled(int pixels) { return static_cast<int>(std::lround(pixels * font_scale())); }

PangoAttrList* text_attributes(const TextStyle& style) {
    PangoAttrList* attrs = pango_attr_list_new();
    // A scale, not a size: the label takes its size from the interface font (gtk-font-name) whenever it is
    // laid out, and so follows a change of it without being built again.
    if (style.sizePt > 0) pango_attr_list_insert(attrs, pango_attr_scale_new(style.sizePt / kDesignFontPt));
    if (style.weight > 0) pango_attr_list_insert(attrs, pango_attr_weight_new(static_cast<PangoWeight>(style.weight)));
    if (style.family) pango_attr_list_insert(attrs, pango_attr_family_new(style.family));
    if (style.coloured) pango_attr_list_insert(attrs, pango_attr_foreground_new(style.red, style.green, style.blue));
    if (style.figures) pango_attr_list_insert(attrs, pango_attr_font_features_new("tnum"));
    return attrs;
}

void apply_text_style(GtkWidget* label, const TextStyle& style) {
    PangoAttrList* attrs = text_attributes(style);
    gtk_label_set_attributes(GTK_LABEL(label), attrs);
    pango_attr_list_unref(attrs);
}

PangoAttrList* figure_attributes(int sizePt) { return text_attributes(figure_style(sizePt)); }

void use_figure_font(GtkCellRenderer* renderer, int sizePt) {
    PangoAttrList* attrs = figure_attributes(sizePt);
    g_object_set(renderer, "attributes", attrs, nullptr);
    pango_attr_list_unref(attrs);
}

GtkWidget* styled_label(const std::string& text, const TextStyle& style) {
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_label_set_text(GTK_LABEL(label), text.c_str());
    apply_text_style(label, style);
    return label;
}

namespace {

void keep_height_for(GtkWidget* scroller, int width) {
    int minimum = 0, natural = 0;
    gtk_widget_get_preferred_height_for_width(gtk_bin_get_child(GTK_BIN(scroller)), width, &minimum, &natural);
    const int wanted = std::min(natural, scaled(kMostPageHeight));
    // Only a change asks for a new layout, so the allocation that follows it settles here.
    if (wanted != gtk_scrolled_window_get_min_content_height(GTK_SCROLLED_WINDOW(scroller)))
        gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(scroller), wanted);
}

void on_scroller_allocated(GtkWidget* scroller, GdkRectangle* allocation, gpointer) {
    keep_height_for(scroller, allocation->width);
}

}  // namespace

GtkWidget* page_scroller(GtkWidget* content, int width) {
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller), scaled(kMostPageHeight));
    gtk_container_add(GTK_CONTAINER(scroller), content);
    // A first guess, so that the page does not open short and grow; set right once it has its width.
    keep_height_for(scroller, width);
    g_signal_connect(scroller, "size-allocate", G_CALLBACK(on_scroller_allocated), nullptr);
    return scroller;
}

void keep_page_height(GtkWidget* scroller) {
    const int width = gtk_widget_get_allocated_width(scroller);
    if (width > 1) keep_height_for(scroller, width);
}

void destroy_children(GtkWidget* container) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(container));
    for (GList* l = children; l; l = l->next) gtk_widget_destroy(GTK_WIDGET(l->data));
    g_list_free(children);
}

void set_accessible_name(GtkWidget* widget, const std::string& name) {
    if (AtkObject* accessible = gtk_widget_get_accessible(widget)) atk_object_set_name(accessible, name.c_str());
}

void set_labelled_by(GtkWidget* widget, GtkWidget* label) {
    AtkObject* target = gtk_widget_get_accessible(widget);
    AtkObject* source = gtk_widget_get_accessible(label);
    if (!target || !source) return;
    atk_object_add_relationship(target, ATK_RELATION_LABELLED_BY, source);
    atk_object_add_relationship(source, ATK_RELATION_LABEL_FOR, target);
}

GtkTextDirection text_direction_of(const std::string& text) {
    if (!g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), nullptr)) return GTK_TEXT_DIR_NONE;
    for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
        const FriBidiCharType type = fribidi_get_bidi_type(g_utf8_get_char(p));
        if (!FRIBIDI_IS_STRONG(type)) continue;  // figures, blanks, punctuation: no direction of their own
        return FRIBIDI_IS_RTL(type) ? GTK_TEXT_DIR_RTL : GTK_TEXT_DIR_LTR;
    }
    return GTK_TEXT_DIR_NONE;
}

void set_text_in_own_direction(GtkWidget* label, const std::string& text) {
    gtk_label_set_text(GTK_LABEL(label), text.c_str());
    // NONE gives the label back the page's direction.
    gtk_widget_set_direction(label, text_direction_of(text));
}

void keep_at_page_start(GtkWidget* label) {
    // A label's x-alignment counts from its own start: a Latin text in a right-to-left page starts at the
    // left, so it is pushed to its end, which is the page's start.
    const bool otherWay = gtk_widget_get_direction(label) != gtk_widget_get_default_direction();
    gtk_label_set_xalign(GTK_LABEL(label), otherWay ? 1.0F : 0.0F);
}

std::string back_label(const std::string& word, bool rightToLeft) {
    return (rightToLeft ? "\u25B6 " : "\u25C0 ") + word;
}

namespace {

// Runs before the widget's own handler, which drops its text layouts and builds them anew
// from the context; the toolkit gives every context the locale's language otherwise.
gboolean tag_language(GSignalInvocationHint*, guint, const GValue* values, gpointer language) {
    if (auto* widget = GTK_WIDGET(g_value_get_object(&values[0])))
        pango_context_set_language(gtk_widget_get_pango_context(widget), static_cast<PangoLanguage*>(language));
    return TRUE;  // stay installed
}

}  // namespace

void tag_widgets_with_interface_language() {
    static const bool installed = [] {
        PangoLanguage* language = pango_language_from_string(L10n::currentLanguage().c_str());
        g_signal_add_emission_hook(g_signal_lookup("style-updated", GTK_TYPE_WIDGET), 0, tag_language, language,
                                   nullptr);
        return true;
    }();
    (void)installed;
}
