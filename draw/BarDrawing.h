#pragma once
// The rounded usage bars of the CPU and GPU pages: a faint grey track over the
// whole area and a coloured fill from the left, both with 3-pixel corners;
// and the whole-pixel fill of the label's square-cornered bars.

#include <cairo.h>

#include "draw/Colour.h"

/// Filled height (or length) of a bar in whole pixels of `area` for `usage` percent: at least one, so that
/// an idle CPU still shows; 0 when the area is empty.
int bar_pixels(double usage, int area);

/// Draws a CPU bar of `usage` percent into a width × height area, filled in `colour`.
void paint_cpu_bar(cairo_t* cr, double width, double height, double usage, const Rgb& colour);
/// Draws a GPU bar of `value` percent into a width × height area.
void paint_util_bar(cairo_t* cr, double width, double height, int value, const Rgb& colour);
