#pragma once
// The rounded usage bars of the CPU and GPU pages: a faint grey track over the
// whole area and a coloured fill from the left, both with 3-pixel corners.

#include <cairo.h>

/// A fill colour, components 0 to 1.
struct BarColour {
    double red;
    double green;
    double blue;
};

/// The CPU bar's colour: cyan, blue, purple for a physical core, green, yellow, orange for a
/// logical one, changing at 50 and 80 percent.
BarColour cpu_bar_colour(double usage, bool isLogical);

/// Draws a CPU bar of `usage` percent into a width × height area.
void paint_cpu_bar(cairo_t* cr, double width, double height, double usage, bool isLogical);
/// Draws a GPU bar of `value` percent into a width × height area.
void paint_util_bar(cairo_t* cr, double width, double height, int value, BarColour colour);
