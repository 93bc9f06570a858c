#include "ui/KeptTextCell.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace {

// More than two screens of rows: past this the kept texts start afresh.
constexpr std::size_t kMostKept = 96;

struct Kept {
    PangoContext* context = nullptr;  // the widget's, as the texts were laid out in it
    guint serial = 0;                 // its change count then (font, resolution, direction)
    PangoAttrList* attributes = nullptr;
    std::unordered_map<std::string, PangoLayout*> layouts;  // by text and width

    void clear() {
        for (auto& [key, layout] : layouts) g_object_unref(layout);
        layouts.clear();
    }
};

struct KeptTextCell {
    GtkCellRendererText parent;
    Kept* kept;
};

struct KeptTextCellClass {
    GtkCellRendererTextClass parent;
};

G_DEFINE_TYPE(KeptTextCell, kept_text_cell, GTK_TYPE_CELL_RENDERER_TEXT)

void kept_text_cell_init(KeptTextCell* self) { self->kept = new Kept; }

void kept_text_cell_finalize(GObject* object) {
    KeptTextCell* self = reinterpret_cast<KeptTextCell*>(object);
    self->kept->clear();
    if (self->kept->attributes) pango_attr_list_unref(self->kept->attributes);
    delete self->kept;
    G_OBJECT_CLASS(kept_text_cell_parent_class)->finalize(object);
}

// As the text cell draws: the layout at the cell's width where the text is cut at its end, placed by the
// cell's alignment (mirrored right to left) and padding, in the cell's own colour unless the row is
// selected, where the theme's selected text colour holds.
void kept_text_cell_render(GtkCellRenderer* cell, cairo_t* cr, GtkWidget* widget, const GdkRectangle*,
                           const GdkRectangle* area, GtkCellRendererState flags) {
    Kept& kept = *reinterpret_cast<KeptTextCell*>(cell)->kept;
    gchar* text = nullptr;
    gboolean foregroundSet = FALSE;
    GdkRGBA* foreground = nullptr;
    PangoEllipsizeMode ellipsize = PANGO_ELLIPSIZE_NONE;
    PangoAttrList* attributes = nullptr;
    g_object_get(cell, "text", &text, "foreground-set", &foregroundSet, "foreground-rgba", &foreground, "ellipsize",
                 &ellipsize, "attributes", &attributes, nullptr);
    float xalign = 0, yalign = 0;
    gtk_cell_renderer_get_alignment(cell, &xalign, &yalign);
    int xpad = 0, ypad = 0;
    gtk_cell_renderer_get_padding(cell, &xpad, &ypad);

    PangoContext* context = gtk_widget_get_pango_context(widget);
    // The attributes are handed out as a copy: compared by what they hold.
    const bool sameAttributes = kept.attributes && attributes ? pango_attr_list_equal(kept.attributes, attributes)
                                                              : kept.attributes == attributes;
    if (kept.context != context || kept.serial != pango_context_get_serial(context) || !sameAttributes ||
        kept.layouts.size() >= kMostKept) {
        kept.clear();
        kept.context = context;
        kept.serial = pango_context_get_serial(context);
        if (kept.attributes) pango_attr_list_unref(kept.attributes);
        kept.attributes = attributes ? pango_attr_list_ref(attributes) : nullptr;
    }
    const int width = ellipsize != PANGO_ELLIPSIZE_NONE ? std::max(0, area->width - 2 * xpad) : -1;
    std::string key = text ? text : "";
    // A text cut at the cell's end shows no more characters than the cell has pixels (no glyph is
    // narrower than that, give or take a combining mark): a command line of kilobytes is kept, and laid
    // out, as its first part.
    if (width >= 0) {
        const glong most = 2L * width + 64;
        if (g_utf8_strlen(key.c_str(), static_cast<gssize>(key.size())) > most)
            key.resize(static_cast<std::size_t>(g_utf8_offset_to_pointer(key.c_str(), most) - key.c_str()));
    }
    const std::size_t shown = key.size();
    key += '\0';
    key += std::to_string(width);
    PangoLayout*& layout = kept.layouts[key];
    if (!layout) {
        layout = pango_layout_new(context);
        if (attributes) pango_layout_set_attributes(layout, attributes);
        pango_layout_set_ellipsize(layout, ellipsize);
        pango_layout_set_width(layout, width < 0 ? -1 : width * PANGO_SCALE);
        pango_layout_set_single_paragraph_mode(layout, TRUE);
        pango_layout_set_text(layout, key.c_str(), static_cast<int>(shown));
    }
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    if (gtk_widget_get_direction(widget) == GTK_TEXT_DIR_RTL) xalign = 1 - xalign;
    const int x = area->x + xpad + std::max(0, static_cast<int>(xalign * (area->width - 2 * xpad - logical.width))) - logical.x;
    const int y = area->y + ypad + std::max(0, static_cast<int>(yalign * (area->height - 2 * ypad - logical.height)));

    GdkRGBA colour;
    if (foregroundSet && foreground && !(flags & GTK_CELL_RENDERER_SELECTED)) {
        colour = *foreground;
    } else {
        GtkStyleContext* style = gtk_widget_get_style_context(widget);
        gtk_style_context_get_color(style, gtk_style_context_get_state(style), &colour);
    }
    cairo_save(cr);
    gdk_cairo_rectangle(cr, area);
    cairo_clip(cr);
    gdk_cairo_set_source_rgba(cr, &colour);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);

    if (attributes) pango_attr_list_unref(attributes);
    if (foreground) gdk_rgba_free(foreground);
    g_free(text);
}

void kept_text_cell_class_init(KeptTextCellClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = kept_text_cell_finalize;
    GTK_CELL_RENDERER_CLASS(klass)->render = kept_text_cell_render;
}

}  // namespace

GtkCellRenderer* kept_text_cell_new() { return GTK_CELL_RENDERER(g_object_new(kept_text_cell_get_type(), nullptr)); }

void kept_text_cell_forget(GtkCellRenderer* cell) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(cell, kept_text_cell_get_type())) reinterpret_cast<KeptTextCell*>(cell)->kept->clear();
}
