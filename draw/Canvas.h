#pragma once
// What a picture drawn again on every tick keeps between drawings: its surface,
// made anew only when the size changes (a tick allocates nothing), and a Pango
// context for measuring its texts.

#include <cairo.h>
#include <pango/pango.h>

class Canvas {
public:
    Canvas() = default;
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    ~Canvas();

    /// A context on the surface at width x height, cleared to transparent and drawing over. The caller
    /// destroys it, then takes the picture with finish().
    cairo_t* begin(int width, int height);
    /// The picture, flushed for reading; the canvas keeps owning it.
    cairo_surface_t* finish();

private:
    cairo_surface_t* surface = nullptr;
};

// Texts are measured on a throw-away 1x1 surface of the pictures' own format and transformation, so
// that layouts made on this context draw on the picture as they are: updating them for the picture's
// context would mark them changed and lay every text out again on each picture.
class TextMeasure {
public:
    TextMeasure();
    TextMeasure(const TextMeasure&) = delete;
    TextMeasure& operator=(const TextMeasure&) = delete;
    ~TextMeasure();

    PangoContext* context() const { return pango; }

private:
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    PangoContext* pango = nullptr;
};
