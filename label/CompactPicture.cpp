#include "label/CompactPicture.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "draw/AreaGraph.h"
#include "draw/BarDrawing.h"
#include "draw/LoadBands.h"

namespace {

void fillTrack(cairo_t* cr, const cairo_rectangle_int_t& area) {
    cairo_set_source_rgba(cr, 0.5, 0.5, 0.5, 0.3);
    cairo_rectangle(cr, area.x, area.y, area.width, area.height);
    cairo_fill(cr);
}

// Whole pixels from the bottom of `area`, at least one so that an idle figure still shows.
void fillLevel(cairo_t* cr, const cairo_rectangle_int_t& area, double fraction, const Rgb& color) {
    const int filled = std::clamp(static_cast<int>(std::lround(fraction * area.height)), 1, area.height);
    cairo_set_source_rgb(cr, color.red, color.green, color.blue);
    cairo_rectangle(cr, area.x, area.y + area.height - filled, area.width, filled);
    cairo_fill(cr);
}

// The CPUs, averaged into at most `columns` groups of neighbours, so that many CPUs still fit a small
// square with one-pixel bars and gaps.
std::vector<CoreUsage> grouped(const std::vector<CoreUsage>& cores, int columns) {
    const int n = static_cast<int>(cores.size());
    if (n <= columns) return cores;
    std::vector<CoreUsage> groups;
    for (int g = 0; g < columns; ++g) {
        const int from = g * n / columns, to = (g + 1) * n / columns;
        CoreUsage group{};
        for (int i = from; i < to; ++i) group.usage += cores[i].usage;
        group.usage /= std::max(1, to - from);
        groups.push_back(group);
    }
    return groups;
}

// The parts of a square: the memory bar's width at the right, the width left for the rest, and the rows
// of the bars or graph below the digits.
struct SquareLayout {
    int memoryWidth;
    int contentWidth;
    int digitsHeight;
    int lowerTop;
};

SquareLayout square_layout(const SquareFigures& figures, int size) {
    SquareLayout l{};
    l.memoryWidth = figures.memoryFraction ? std::max(2, size / 7) : 0;
    l.contentWidth = size - (l.memoryWidth ? l.memoryWidth + 1 : 0);
    const bool digits = !figures.digits.empty();
    const bool lower = !figures.cores.empty() || !figures.cpuGraph.empty();
    l.digitsHeight = digits ? (lower ? size * 11 / 20 : size) : 0;
    l.lowerTop = digits ? l.digitsHeight + 1 : 0;
    return l;
}

// The newest points of the graph that fit `width` columns.
std::span<const float> graph_shown(const std::vector<float>& points, int width) {
    const std::size_t shown = std::min(points.size(), static_cast<std::size_t>(std::max(width, 0)));
    return std::span<const float>(points).subspan(points.size() - shown);
}

}  // namespace

std::string CompactPicture::key(const SquareFigures& figures, int size) {
    // Levels in whole pixels of the square's full side: at least as fine as any bar drawn in it.
    std::string out = std::to_string(size) + "\x1f" + figures.digits + "\x1f" + figures.digitsColor + "\x1f" +
                      figures.memoryColor + "\x1f";
    if (figures.memoryFraction) out += std::to_string(bar_pixels(*figures.memoryFraction * 100.0, size));
    for (const CoreUsage& core : figures.cores) {
        out += static_cast<char>(bar_pixels(core.usage, size));
        out += static_cast<char>(cpu_bar_colour(core.usage, core.isLogical).red * 255);
        out += static_cast<char>(core.isLogical);
    }
    if (!figures.cpuGraph.empty()) {
        // The graph's columns in whole pixels, as it is drawn.
        const SquareLayout l = square_layout(figures, std::max(size, 8));
        std::vector<int> columns;
        graph_columns(graph_shown(figures.cpuGraph, l.contentWidth), 100.0, std::max(size, 8) - l.lowerTop, columns);
        out += "\x1d" + figures.cpuGraphColor;
        for (int c : columns) {
            out += static_cast<char>((c + 1) & 0xFF);
            out += static_cast<char>((c + 1) >> 8);
        }
    }
    return out;
}

CompactPicture::CompactPicture() {
    layout = pango_layout_new(textMeasure.context());
}

CompactPicture::~CompactPicture() {
    g_object_unref(layout);
}

cairo_surface_t* CompactPicture::draw(const SquareFigures& figures, int size) {
    size = std::max(size, 8);
    cairo_t* cr = canvas.begin(size, size);
    last = Geometry{};

    // The memory bar takes the right edge; the rest is digits over bars (or the graph), or either alone.
    const SquareLayout l = square_layout(figures, size);
    const int memoryWidth = l.memoryWidth;
    const int contentWidth = l.contentWidth;
    const bool digits = !figures.digits.empty();
    const bool bars = !figures.cores.empty();
    const int digitsHeight = l.digitsHeight;

    if (memoryWidth) {
        last.memory = {size - memoryWidth, 0, memoryWidth, size};
        fillTrack(cr, last.memory);
        fillLevel(cr, last.memory, std::clamp(*figures.memoryFraction, 0.0, 1.0), parse_colour(figures.memoryColor));
    }

    if (!figures.cpuGraph.empty()) {
        // Right-aligned: the newest point at the right edge, a short history leaving the left empty.
        const int height = size - l.lowerTop;
        graph_columns(graph_shown(figures.cpuGraph, contentWidth), 100.0, height, columns);
        const int width = static_cast<int>(columns.size());
        last.bars = {contentWidth - width, l.lowerTop, width, height};
        fillTrack(cr, {0, l.lowerTop, contentWidth, height});
        paint_column_graph(cr, {static_cast<double>(contentWidth - width), static_cast<double>(l.lowerTop),
                                static_cast<double>(width), static_cast<double>(height)},
                           columns, parse_colour(figures.cpuGraphColor), GraphGrowth::Up, columnPoints);
    } else if (bars) {
        const int top = l.lowerTop;
        const int height = size - top;
        const std::vector<CoreUsage> columns = grouped(figures.cores, (contentWidth + 1) / 2);
        const int n = static_cast<int>(columns.size());
        const int gap = 1;
        const int barWidth = std::max(1, (contentWidth - gap * (n - 1)) / n);
        const int used = barWidth * n + gap * (n - 1);
        int x = (contentWidth - used) / 2;
        last.bars = {x, top, used, height};
        for (const CoreUsage& core : columns) {
            const cairo_rectangle_int_t area{x, top, barWidth, height};
            fillTrack(cr, area);
            fillLevel(cr, area, core.usage / 100.0, cpu_bar_colour(core.usage, core.isLogical));
            x += barWidth + gap;
        }
    }

    if (digits) {
        // The largest bold face whose ink fits the digits' area, so that two or three digits stay readable
        // at 22 pixels.
        pango_layout_set_text(layout, figures.digits.c_str(), -1);
        PangoFontDescription* font = pango_font_description_from_string("Sans Bold");
        PangoRectangle ink{};
        for (int pixels = digitsHeight + 2; pixels >= 5; --pixels) {
            pango_font_description_set_absolute_size(font, pixels * PANGO_SCALE);
            pango_layout_set_font_description(layout, font);
            pango_layout_get_pixel_extents(layout, &ink, nullptr);
            if (ink.width <= contentWidth && ink.height <= digitsHeight) break;
        }
        pango_font_description_free(font);
        const int x = (contentWidth - ink.width) / 2 - ink.x;
        const int y = (digitsHeight - ink.height) / 2 - ink.y;
        last.digits = {x + ink.x, y + ink.y, ink.width, ink.height};
        const Rgb color = parse_colour(figures.digitsColor);
        cairo_set_source_rgb(cr, color.red, color.green, color.blue);
        cairo_move_to(cr, x, y);
        pango_cairo_show_layout(cr, layout);
    }

    cairo_destroy(cr);
    return canvas.finish();
}
