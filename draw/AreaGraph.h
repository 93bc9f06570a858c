#pragma once
// Small filled area graphs of a figure's recent points: the points share the
// width in equal slots, oldest at the left, each drawn at its slot's centre,
// the area under them filled lightly and their line drawn in full colour. A
// point that was not sampled (NaN) leaves its slot empty: the area and the
// line stop before it and start again after it.

#include <cairo.h>

#include <cstddef>
#include <span>
#include <vector>

#include "draw/Colour.h"

/// A rectangle in the surface's units.
struct GraphRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

/// A series' points oldest first as the two runs of a ring; NaN is a gap.
struct GraphSeries {
    std::span<const float> older;
    std::span<const float> newer;

    std::size_t size() const { return older.size() + newer.size(); }
    /// Point `i` from the oldest; NaN beyond the end.
    float at(std::size_t i) const;
};

/// Which way the area grows from its base line.
enum class GraphGrowth { Up, Down };

/// Largest point of the series that is not a gap; `floor` when that is smaller or there is none.
double graph_maximum(const GraphSeries& series, double floor);

/// The slot (0 = oldest) under `x` of a `width` wide graph of `count` points; count when outside or empty.
std::size_t graph_slot_at(double x, double width, std::size_t count);

/// Draws the series into `rect` on a scale from 0 (the base line) to `maximum`, clamped to it: the base line
/// is the rectangle's bottom edge for Up, its top edge for Down. Draws nothing for a non-positive maximum.
void paint_area_graph(cairo_t* cr, const GraphRect& rect, const GraphSeries& series, double maximum,
                      const Rgb& colour, GraphGrowth growth = GraphGrowth::Up);

/// Two rates apart in one rectangle (upload and download, or disk read and write): `up` grows up from the
/// middle, `down` down from it, both on one scale, the larger of their recent maxima (at least `floor`) so
/// that they compare.
void paint_network_graph(cairo_t* cr, const GraphRect& rect, const GraphSeries& up, const GraphSeries& down,
                         double floor, const Rgb& upColour, const Rgb& downColour);

/// Points as whole pixels of a `height` high graph on a scale from 0 to `maximum` (clamped), -1 for a gap:
/// what a picture that only changes in whole pixels shows of them. Replaces `columns`.
void graph_columns(std::span<const float> points, double maximum, int height, std::vector<int>& columns);

/// Draws graph_columns' columns into `rect`, whose height they were made for; `scratch` holds the points
/// between calls, so that a picture drawn every tick allocates nothing.
void paint_column_graph(cairo_t* cr, const GraphRect& rect, const std::vector<int>& columns, const Rgb& colour,
                        GraphGrowth growth, std::vector<float>& scratch);
