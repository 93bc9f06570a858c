/*
 * Turns series of sampled points into filled cairo graphs, splitting each series at its NaN gaps
 * and drawing every unbroken run as a light area with a solid line on top. Both the two-rate graph
 * and the whole-pixel graph end in the same area painter; they differ only in how they choose the
 * scale and rectangle. The whole-pixel path takes two steps: points are first rounded to columns,
 * then those columns are painted as a series whose maximum is the rectangle's height.
 */
#include "draw/AreaGraph.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kFillAlpha = 0.30;
constexpr double kLineWidth = 1.5;

// The y of a point on a `maximum` scale: the base line at 0, the far edge at maximum and above.
double point_y(const GraphRect& r, double value, double maximum, GraphGrowth growth) {
    // Values beyond the scale are pinned to its ends, so a spike above the maximum runs flat along
    // the far edge.
    const double share = std::clamp(value / maximum, 0.0, 1.0) * r.height;
    return growth == GraphGrowth::Up ? r.y + r.height - share : r.y + share;
}

// The line through points [first, last] of the slots, extended flat to the outer edges of the two end slots,
// so that a run of one point still shows as a short level line.
void run_line(cairo_t* cr, const GraphRect& r, const GraphSeries& s, std::size_t first, std::size_t last,
              double maximum, GraphGrowth growth) {
    // With a width of 60 and 30 slots a slot is 2 wide, so a run of only point 3 goes from x = 6
    // through its centre at 7 to 8.
    const double slot = r.width / static_cast<double>(s.size());
    cairo_move_to(cr, r.x + static_cast<double>(first) * slot, point_y(r, s.at(first), maximum, growth));
    for (std::size_t i = first; i <= last; ++i)
        cairo_line_to(cr, r.x + (static_cast<double>(i) + 0.5) * slot, point_y(r, s.at(i), maximum, growth));
    cairo_line_to(cr, r.x + static_cast<double>(last + 1) * slot, point_y(r, s.at(last), maximum, growth));
}

}  // namespace

float GraphSeries::at(std::size_t i) const {
    if (i < older.size()) return older[i];
    i -= older.size();
    return i < newer.size() ? newer[i] : std::numeric_limits<float>::quiet_NaN();
}

double graph_maximum(const GraphSeries& series, double floor) {
    double highest = floor;
    for (std::span<const float> run : {series.older, series.newer})
        for (float p : run)
            if (!std::isnan(p) && p > highest) highest = p;
    return highest;
}

std::size_t graph_slot_at(double x, double width, std::size_t count) {
    // Written as !(x >= 0) so that a NaN position is rejected along with negative ones.
    if (count == 0 || width <= 0 || !(x >= 0) || x >= width) return count;
    // The min keeps a position just short of the right edge in the last slot should the arithmetic
    // round up to count.
    return std::min(count - 1, static_cast<std::size_t>(x / width * static_cast<double>(count)));
}

void paint_area_graph(cairo_t* cr, const GraphRect& r, const GraphSeries& s, double maximum, const Rgb& colour,
                      GraphGrowth growth) {
    const std::size_t n = s.size();
    if (n == 0 || !(maximum > 0) || r.width <= 0 || r.height <= 0) return;
    const double base = growth == GraphGrowth::Up ? r.y + r.height : r.y;
    const double slot = r.width / static_cast<double>(n);
    cairo_save(cr);
    // The clip also cuts the outer half of the line's thickness where it runs along an edge of the
    // rectangle.
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    cairo_clip(cr);
    cairo_set_line_width(cr, kLineWidth);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    std::size_t i = 0;
    while (i < n) {
        if (std::isnan(s.at(i))) {
            ++i;
            continue;
        }
        std::size_t last = i;
        while (last + 1 < n && !std::isnan(s.at(last + 1))) ++last;

        run_line(cr, r, s, i, last, maximum, growth);
        cairo_line_to(cr, r.x + static_cast<double>(last + 1) * slot, base);
        cairo_line_to(cr, r.x + static_cast<double>(i) * slot, base);
        cairo_close_path(cr);
        cairo_set_source_rgba(cr, colour.red, colour.green, colour.blue, kFillAlpha);
        cairo_fill(cr);

        // cairo_fill consumed the path, so the run is traced again, this time without the sides
        // and base, which are not to be stroked.
        run_line(cr, r, s, i, last, maximum, growth);
        cairo_set_source_rgba(cr, colour.red, colour.green, colour.blue, 1.0);
        cairo_stroke(cr);
        i = last + 1;
    }
    cairo_restore(cr);
}

void paint_network_graph(cairo_t* cr, const GraphRect& r, const GraphSeries& up, const GraphSeries& down,
                         double floor, const Rgb& upColour, const Rgb& downColour) {
    const double maximum = std::max(graph_maximum(up, floor), graph_maximum(down, floor));
    const double half = r.height / 2;
    paint_area_graph(cr, {r.x, r.y, r.width, half}, up, maximum, upColour, GraphGrowth::Up);
    paint_area_graph(cr, {r.x, r.y + half, r.width, r.height - half}, down, maximum, downColour, GraphGrowth::Down);
}

void graph_columns(std::span<const float> points, double maximum, int height, std::vector<int>& columns) {
    columns.resize(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const float p = points[i];
        // For example, 25 on a maximum of 100 and a height of 18 gives 4.5, which rounds to 5.
        columns[i] = std::isnan(p) ? -1
                     : maximum > 0 ? static_cast<int>(std::lround(std::clamp(p / maximum, 0.0, 1.0) * height))
                                   : 0;
    }
}

void paint_column_graph(cairo_t* cr, const GraphRect& rect, const std::vector<int>& columns, const Rgb& colour,
                        GraphGrowth growth, std::vector<float>& scratch) {
    scratch.resize(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i)
        scratch[i] = columns[i] < 0 ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(columns[i]);
    paint_area_graph(cr, rect, GraphSeries{scratch, {}}, rect.height, colour, growth);
}
