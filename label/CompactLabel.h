#pragma once
// The label for hosts that draw an item as a small square icon: the CPU
// figure as digits over one bar per CPU, with the memory in use as a bar at
// the right edge, drawn for the icon size the host uses; and the figures as
// plain text for the item's label text, title and accessible description.

#include <cairo.h>
#include <pango/pango.h>

#include <optional>
#include <string>
#include <vector>

#include "app/App.h"
#include "metrics/CPUService.h"

/// What the square picture shows; each part only when its display is enabled.
struct SquareFigures {
    std::string digits;                    // the headline figure, e.g. "37"; "" for none
    std::string digitsColor = "#FFFFFF";   // "#RRGGBB"
    std::vector<CoreUsage> cores;          // one bar each; empty for none
    std::optional<double> memoryFraction;  // in use, 0 to 1
    std::string memoryColor = "#FFFFFF";
};

/// The enabled figures as one line of text: "CPU 37%  52°C  NET ↑1.2K ↓3.4K  MEM 2.1G/7.8G"; captions lose
/// their colon, values their padding; the CPU bars are left out. "" when no segment carries text.
std::string label_text(const std::vector<App::LabelSegment>& segments);

class CompactLabel {
public:
    CompactLabel();
    ~CompactLabel();
    CompactLabel(const CompactLabel&) = delete;
    CompactLabel& operator=(const CompactLabel&) = delete;

    /// Draws the figures into a transparent size × size picture (size ≥ 8); the surface belongs to the
    /// renderer and stays valid until the next draw.
    cairo_surface_t* draw(const SquareFigures& figures, int size);

    /// What the picture would show, finer than its pixels: an equal key means the last picture can stay.
    static std::string key(const SquareFigures& figures, int size);

    /// Pixel rectangles of the last picture, for tests: the digits' ink, the bars' area, the memory bar.
    struct Geometry {
        cairo_rectangle_int_t digits{};
        cairo_rectangle_int_t bars{};
        cairo_rectangle_int_t memory{};
    };
    const Geometry& geometry() const { return last; }

private:
    cairo_surface_t* canvas = nullptr;
    PangoLayout* layout = nullptr;
    cairo_surface_t* measureSurface = nullptr;
    cairo_t* measureContext = nullptr;
    PangoContext* pangoContext = nullptr;
    Geometry last;
};
