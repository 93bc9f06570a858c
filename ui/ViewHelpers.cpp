#include "ui/ViewHelpers.h"

void apply_text_style(GtkWidget* label, const TextStyle& style) {
    PangoAttrList* attrs = pango_attr_list_new();
    if (style.sizePt > 0) pango_attr_list_insert(attrs, pango_attr_size_new(style.sizePt * PANGO_SCALE));
    if (style.weight > 0) pango_attr_list_insert(attrs, pango_attr_weight_new(static_cast<PangoWeight>(style.weight)));
    if (style.family) pango_attr_list_insert(attrs, pango_attr_family_new(style.family));
    if (style.coloured) pango_attr_list_insert(attrs, pango_attr_foreground_new(style.red, style.green, style.blue));
    gtk_label_set_attributes(GTK_LABEL(label), attrs);
    pango_attr_list_unref(attrs);
}

GtkWidget* styled_label(const std::string& text, const TextStyle& style) {
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_label_set_text(GTK_LABEL(label), text.c_str());
    apply_text_style(label, style);
    return label;
}

void destroy_children(GtkWidget* container) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(container));
    for (GList* l = children; l; l = l->next) gtk_widget_destroy(GTK_WIDGET(l->data));
    g_list_free(children);
}
