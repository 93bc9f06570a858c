#include "draw/BarDrawing.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kCorner = 3;

// A bar from x = 0 to `right`: the right-hand corners are arcs of `rightRadius`
// centred `rightInset` pixels left of `right`, the left-hand ones fixed 3-pixel arcs.
void bar_path(cairo_t* cr, double right, double height, double rightInset, double rightRadius) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, right - rightInset, kCorner, rightRadius, -M_PI / 2, 0);
    cairo_arc(cr, right - rightInset, height - kCorner, rightRadius, 0, M_PI / 2);
    cairo_arc(cr, kCorner, height - kCorner, kCorner, M_PI / 2, M_PI);
    cairo_arc(cr, kCorner, kCorner, kCorner, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void paint_track(cairo_t* cr, double width, double height) {
    cairo_set_source_rgba(cr, 0.5, 0.5, 0.5, 0.2);
    bar_path(cr, width, height, kCorner, kCorner);
    cairo_fill(cr);
}

}  // namespace

int bar_pixels(double usage, int area) {
    if (area < 1) return 0;
    const double filled = std::isfinite(usage) ? usage / 100.0 * area : 0.0;
    return std::clamp(static_cast<int>(std::lround(filled)), 1, area);
}

void paint_cpu_bar(cairo_t* cr, double width, double height, double usage, const Rgb& colour) {
    paint_track(cr, width, height);
    const double fill = std::max(usage / 100.0 * width, 1.0);
    const double radius = std::min(fill, kCorner);
    cairo_set_source_rgba(cr, colour.red, colour.green, colour.blue, 1.0);
    bar_path(cr, fill, height, radius, radius);
    cairo_fill(cr);
}

void paint_util_bar(cairo_t* cr, double width, double height, int value, const Rgb& colour) {
    paint_track(cr, width, height);
    const double x = value * width / 100.0;
    const double fill = x < 1 ? 1 : x;
    const double radius = fill > kCorner ? kCorner : fill;
    cairo_set_source_rgba(cr, colour.red, colour.green, colour.blue, 1.0);
    // The right-hand centres sit 3 pixels left of the end whatever the radius.
    bar_path(cr, fill, height, kCorner, radius);
    cairo_fill(cr);
}
