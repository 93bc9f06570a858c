#pragma once
// The label for hosts that draw an item as a small square icon: the CPU
// figure as digits over one bar per CPU (or over the CPU's recent graph),
// with the memory in use as a bar at the right edge, drawn for the icon size
// the host uses.

#include <cairo.h>
#include <pango/pango.h>

#include <optional>
#include <string>
#include <vector>

#include "draw/Canvas.h"
#include "metrics/CPUService.h"

/// What the square picture shows; each part only when its display is enabled.
struct SquareFigures {
    std::string digits;                    // the headline figure, e.g. "37"; "" for none
    std::string digitsColor = "#FFFFFF";   // "#RRGGBB"
    std::vector<CoreUsage> cores;          // one bar each; empty for none
    // In place of the bars: the CPU's recent points in percent, oldest first, NaN a gap; the newest that fit
    // the square's width are drawn, one per pixel column. Empty for none.
    std::vector<float> cpuGraph;
    std::string cpuGraphColor = "#FFFFFF";
    std::optional<double> memoryFraction;  // in use, 0 to 1
    std::string memoryColor = "#FFFFFF";
};

class CompactPicture {
public:
    CompactPicture();
    ~CompactPicture();
    CompactPicture(const CompactPicture&) = delete;
    CompactPicture& operator=(const CompactPicture&) = delete;

    /// Draws the figures into a transparent size × size picture (size ≥ 8); the surface belongs to this
    /// object and stays valid until the next draw.
    cairo_surface_t* draw(const SquareFigures& figures, int size);

    /// What the picture would show, finer than its pixels: an equal key means the last picture can stay.
    static std::string key(const SquareFigures& figures, int size);
    /// Points of the CPU graph a square of `size` pixels can show, at most.
    static constexpr std::size_t maxGraphPoints = 512;

    /// Pixel rectangles of the last picture, for tests: the digits' ink, the bars' area, the memory bar.
    struct Geometry {
        cairo_rectangle_int_t digits{};
        cairo_rectangle_int_t bars{};
        cairo_rectangle_int_t memory{};
    };
    const Geometry& geometry() const { return last; }

private:
    Canvas canvas;
    PangoLayout* layout = nullptr;
    TextMeasure textMeasure;
    Geometry last;
    std::vector<int> columns;
    std::vector<float> columnPoints;
};
