#pragma once
// Draws the panel label: the segments side by side, right-aligned in slots
// that only grow, with one small bar per CPU, into a transparent picture as
// high as the panel; encodes it as PNG and hands it over as a file that the
// indicator loads by icon name. The renderer keeps its measurements and text
// layouts between pictures: the label is redrawn every two seconds all day.

#include <cairo.h>
#include <pango/pango.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/App.h"
#include "metrics/CPUService.h"

class Settings;
class SystemInfo;

/// A colour's components between 0 and 1.
struct Rgb {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    bool operator==(const Rgb&) const = default;
};

/// The components of "#RRGGBB" (the '#' optional); a text that starts with no hexadecimal number gives black.
/// Short forms are not expanded: "#ABC" is the number 0xABC.
Rgb parseHexColor(const std::string& text);

/// One segment per enabled display in the user's order, from the latest figures; empty when none is enabled.
/// With a panel background, the default colours (not those the user chose) are made readable on it.
std::vector<App::LabelSegment> label_segments(const Settings& settings, const SystemInfo& info,
                                              const Rgb* panelBackground = nullptr);

/// The value of the CPU bars segment: the one character U+0001, drawn as the bars.
inline constexpr const char* cpuBarsMarker = "\x01";

/// Panel thickness in pixels from the monitor's geometry and work area: the top strip, else the bottom one,
/// when it is 1 to 79 pixels; else 26.
int panel_height_from(const GdkRectangle& geometry, const GdkRectangle& workarea);
/// The default display's primary monitor, else its first; null without a display.
GdkMonitor* primary_monitor();
/// panel_height_from for the default display's primary monitor (or monitor 0); 26 without one.
int panel_height_of_display();
/// The device pixels per logical pixel of the default display's primary monitor (or monitor 0); 1 without one.
int display_scale_factor();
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
/// Filled height of a bar in whole pixels of `area`: at least one, so that an idle CPU still shows.
int bar_pixels(double usage, int area);
/// Tells the program's label renderer that its pictures live on a tmpfs, where they are stored unpacked.
void label_renderer_on_tmpfs();
/// A bar's colour by usage (below 50, below 80, from 80 percent) and by whether the CPU is a sibling thread.
Rgb cpu_bar_color(const CoreUsage& core);

class LabelRenderer {
public:
    /// Measured widths of one segment in pixels.
    struct Measure {
        int caption = 0;  // the caption's width plus 3, or 0 without a caption
        int slot = 0;     // the widest value at this position so far, or the bars' width
        int value = 0;    // this value's own width
    };

    LabelRenderer();
    ~LabelRenderer();
    LabelRenderer(const LabelRenderer&) = delete;
    LabelRenderer& operator=(const LabelRenderer&) = delete;

    /// Measures the segments and returns the picture's width: slots and the width only grow while the
    /// segment count stays. Needs panelHeight ≥ 1.
    int measure(const std::vector<App::LabelSegment>& segments, std::size_t cpus);
    /// Measures and draws the segments into a transparent picture of the width × panelHeight; the surface
    /// belongs to the renderer and stays valid until the next draw.
    cairo_surface_t* draw(const std::vector<App::LabelSegment>& segments, const std::vector<CoreUsage>& cores);
    /// What the picture for these figures would show: equal keys give equal pixels, so an equal key means
    /// the last picture can stay (texts, colours, each bar's height in whole pixels, the panel height).
    std::string key(const std::vector<App::LabelSegment>& segments, const std::vector<CoreUsage>& cores) const;
    /// The picture as PNG (no filtering, zlib at `compressionLevel`); empty when encoding failed. Valid until
    /// the next call.
    const std::vector<unsigned char>& encode(cairo_surface_t* picture);
    /// Writes `png` to `iconPath` (replacing whatever is there, never following a link), renames it to
    /// Meridot_b.png or Meridot_a.png beside it, alternately, the first to "_b"; returns the icon name. Writes
    /// nothing and returns the name shown when the directory is not a private one of ours (made when missing).
    /// With `freshName` the picture gets a name not used before ("Meridot_<n>"), for hosts that cache
    /// pictures by name; only the newest two of those stay on disk.
    std::string publish(const std::string& iconPath, const std::vector<unsigned char>& png, bool freshName = false);
    /// Removes the pictures published under fresh names from the directory of `iconPath`.
    void removeFreshPictures(const std::string& iconPath);

    /// Takes the panel's thickness as it is now (the user may resize the panel at any time); a new
    /// height starts the slots and the width afresh.
    void followPanelHeight(int height);

    /// Whether figures are placed from characters shaped ahead (false: every text is laid out by Pango).
    bool placesFromGlyphs() const { return reuseGlyphs && glyphFont; }

    /// The widths of the segments measured last.
    const std::vector<Measure>& measures() const { return measured; }

    // Kept for the whole run.
    int panelHeight = 0;          // pixels; from the work area, followed as it changes
    unsigned heightChecks = 0;    // pictures since the work area was read
    int compressionLevel = 1;     // zlib level: 0 (stored) where the pictures live in memory, on a tmpfs
    Rgb captionColour = {0x40 / 255.0, 0x90 / 255.0, 0xFF / 255.0};  // #4090FF, or a shade readable on the panel
    bool reuseGlyphs = true;      // false lays every text out with Pango (the tests compare both)
    std::vector<int> slotWidths;  // per segment position, pixels
    std::size_t lastSegmentCount = 0;
    int lastWidth = 0;
    std::uint64_t pictureCounter = 0;
    std::vector<std::string> freshNames;  // oldest first, at most two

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

    cairo_surface_t* measureSurface = nullptr;
    cairo_t* measureContext = nullptr;
    PangoContext* pangoContext = nullptr;
    PangoFontDescription* font = nullptr;
    int fontSize = 0;
    std::vector<SlotLayouts> layouts;
    // The characters of figures and captions, shaped once per font: figures change on nearly every
    // picture, and laying them out again costs more than drawing them. Empty when the font is not one
    // whose texts are the sum of their characters (kerning, ligatures or a fallback font).
    std::vector<std::pair<char32_t, Glyph>> glyphs;  // sorted by character
    cairo_scaled_font_t* glyphFont = nullptr;
    int glyphBaseline = 0;  // Pango units below the layout's top
    std::vector<Measure> measured;
    std::vector<cairo_glyph_t> captionGlyphs;  // every caption of the picture, placed
    cairo_surface_t* canvas = nullptr;
    std::vector<unsigned char> png;
    std::vector<unsigned char> row;
};
