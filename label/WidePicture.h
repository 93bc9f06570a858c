#pragma once
// Draws the wide panel label: the segments side by side, right-aligned in
// slots that only grow, with one small bar per CPU, into a transparent
// picture as high as the panel. The picture keeps its measurements and text
// layouts between drawings: the label is redrawn every two seconds all day.

#include <cairo.h>
#include <pango/pango.h>

#include <cstddef>
#include <string>
#include <vector>

#include "draw/Canvas.h"
#include "draw/Colour.h"
#include "label/LabelSegment.h"
#include "metrics/CPUService.h"

/// Font size in points: 40 % of the panel height, at least 8 and at most 14.
int label_font_size(int panelHeight);

/// Width and gap of one CPU bar in pixels: 4 and 1 below 64 CPUs, 2 and 0 from 64 on.
struct BarStyle {
    int width;
    int gap;
};
BarStyle bar_style(std::size_t cpus);
/// Pixels taken by the bars of `cpus` CPUs, 2 pixels margin on each side included.
int cpu_bars_width(std::size_t cpus);

class WidePicture {
public:
    /// Measured widths of one segment in pixels.
    struct Measure {
        int caption = 0;  // the caption's width plus 3, or 0 without a caption
        int slot = 0;     // the widest value at this position so far, or the bars' width
        int value = 0;    // this value's own width
    };

    WidePicture();
    ~WidePicture();
    WidePicture(const WidePicture&) = delete;
    WidePicture& operator=(const WidePicture&) = delete;

    /// Measures the segments and returns the picture's width: slots and the width only grow while the
    /// segment count stays. Needs panelHeight ≥ 1.
    int measure(const std::vector<LabelSegment>& segments, std::size_t cpus);
    /// Measures and draws the segments into a transparent picture of the width × panelHeight; the surface
    /// belongs to this object and stays valid until the next draw.
    cairo_surface_t* draw(const std::vector<LabelSegment>& segments, const std::vector<CoreUsage>& cores);
    /// What the picture for these figures would show: equal keys give equal pixels, so an equal key means
    /// the last picture can stay (texts, colours, each bar's height and each graph column in whole pixels,
    /// the panel height).
    std::string key(const std::vector<LabelSegment>& segments, const std::vector<CoreUsage>& cores) const;
    /// Takes the panel's thickness as it is now (the user may resize the panel at any time); a new
    /// height starts the slots and the width afresh.
    void followPanelHeight(int height);

    /// Whether figures are placed from characters shaped ahead (false: every text is laid out by Pango).
    bool placesFromGlyphs() const { return reuseGlyphs && glyphFont; }

    /// The widths of the segments measured last.
    const std::vector<Measure>& measures() const { return measured; }

    // Kept for the whole run.
    int panelHeight = 0;          // pixels; from the work area, followed as it changes
    Rgb captionColour = {0x40 / 255.0, 0x90 / 255.0, 0xFF / 255.0};  // #4090FF, or a shade readable on the panel
    bool reuseGlyphs = true;      // false lays every text out with Pango (the tests compare both)
    std::vector<int> slotWidths;  // per segment position, pixels; each follows its display when they move
    std::size_t lastSegmentCount = 0;
    int lastWidth = 0;

private:
    // One shaped character of the label font, in Pango units.
    struct Glyph {
        PangoGlyph id = 0;
        int width = 0;
        int xOffset = 0;
        int yOffset = 0;
    };
    // A text ready to draw: its glyphs placed from 0 on the baseline when every character is among the
    // shaped ones, else (fromGlyphs false) its layout is drawn.
    struct Run {
        bool fromGlyphs = false;
        int width = 0;  // pixels
        std::vector<cairo_glyph_t> glyphs;
    };
    // The layouts of one segment position; texts are only set again when they change.
    struct SlotLayouts {
        PangoLayout* caption = nullptr;
        PangoLayout* value = nullptr;
        std::string captionText;
        std::string valueText;
        Run captionRun;
        Run valueRun;
    };
    // What a slot belongs to: a display kind and which of that kind's segments it is, or (kind -1) a
    // position.
    struct SlotOwner {
        int kind = -1;
        std::size_t nth = 0;
        bool operator==(const SlotOwner&) const = default;
    };
    // Moves the slot widths to the positions their displays hold now; a display that had no slot starts
    // every slot and the width afresh, as another segment count does.
    void followSlots(const std::vector<LabelSegment>& segments);
    void prepare(std::size_t count);
    static void setText(PangoLayout* layout, std::string& current, const std::string& text);
    void releaseLayouts();
    void shapeCharacters();
    void releaseGlyphs();
    // Places `text` from the shaped characters into `run`, or sets it on `layout` and measures that.
    void place(PangoLayout* layout, std::string& current, const std::string& text, Run& run);
    void show(cairo_t* cr, PangoLayout* layout, const Run& run, double x, double top);
    // The per-CPU bars from `left` on: every track, then the filled part of each bar in its colour.
    void drawBars(cairo_t* cr, const std::vector<CoreUsage>& cores, double left, const BarStyle& bar, int barArea);
    // A graph segment from `left` on, drawn from its columns in whole pixels.
    void drawGraph(cairo_t* cr, const LabelSegment& segment, double left, int graphArea);

    TextMeasure textMeasure;
    PangoFontDescription* font = nullptr;
    int fontSize = 0;
    std::vector<SlotLayouts> layouts;
    // The characters of figures and captions, shaped once per font: figures change on nearly every
    // picture, and laying them out again costs more than drawing them. Empty when the font is not one
    // whose texts are the sum of their characters (kerning, ligatures or a fallback font).
    std::vector<std::pair<char32_t, Glyph>> glyphs;  // sorted by character
    cairo_scaled_font_t* glyphFont = nullptr;
    int glyphBaseline = 0;  // Pango units below the layout's top
    std::vector<SlotOwner> slotOwners;  // beside slotWidths
    std::vector<SlotOwner> ownersNow;   // the segments' owners on this picture
    std::vector<Measure> measured;
    std::vector<cairo_glyph_t> captionGlyphs;  // every caption of the picture, placed
    Canvas canvas;
    // Kept between pictures, as the key is asked for every tick.
    mutable std::vector<int> columns;
    std::vector<float> columnPoints;
};
