/*
 * Keeps one image surface between drawings: begin() hands out a cleared context on it, finish()
 * the flushed result, which the next begin() wipes or, at another size, releases.
 */
#include "draw/Canvas.h"

#include <pango/pangocairo.h>

Canvas::~Canvas() {
    if (surface) cairo_surface_destroy(surface);
}

cairo_t* Canvas::begin(int width, int height) {
    if (!surface || cairo_image_surface_get_width(surface) != width ||
        cairo_image_surface_get_height(surface) != height) {
        if (surface) cairo_surface_destroy(surface);
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    }
    cairo_t* cr = cairo_create(surface);
    // Painting transparency with OVER would leave the last picture's pixels in place; CLEAR
    // empties them.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    return cr;
}

cairo_surface_t* Canvas::finish() {
    cairo_surface_flush(surface);
    return surface;
}

// Members initialise in declaration order, which must stay surface, cr, pango, since cr needs
// surface and pango needs cr.
TextMeasure::TextMeasure()
    : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1)),
      cr(cairo_create(surface)),
      pango(pango_cairo_create_context(cr)) {}

TextMeasure::~TextMeasure() {
    g_object_unref(pango);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
