/*
 * Turns the label's segments into one cairo picture as high as the panel, and into a key that
 * tells whether a new picture is needed at all. draw calls measure first; measure brings the
 * layouts and slots up to date, places each text into a run and notes the widths, and draw then
 * walks the same segments with those results. A text is placed from characters shaped once per
 * font, or laid out by Pango when that is not possible. The key reads the panel height, the
 * caption colour and the figures passed in, not the measurements, so it can be asked for before
 * anything is measured.
 */
#include "label/WidePicture.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "draw/AreaGraph.h"
#include "draw/BarDrawing.h"
#include "draw/LoadBands.h"

namespace {

constexpr int captionGap = 3;    // pixels after a caption
constexpr int segmentGap = 8;    // pixels between segments
// Graphs use this margin above and below only: they start at the left edge of their slot, one
// pixel per point.
constexpr int barsMargin = 2;    // pixels around the bars on every side

bool isBars(const LabelSegment& segment) { return segment.value == cpuBarsMarker; }
bool isGraph(const LabelSegment& segment) { return segment.value == graphMarker; }

// The network graph's halves: upload above the middle, download below it, in whole pixels.
int upHalf(int graphArea) { return graphArea / 2; }

int pixelWidth(PangoLayout* layout) {
    int width = 0;
    pango_layout_get_pixel_size(layout, &width, nullptr);
    return width;
}

}  // namespace

// Integer division cuts the fraction: 24 pixels give 9, and from 35 pixels on the size stays at
// 14.
int label_font_size(int panelHeight) { return std::clamp(panelHeight * 40 / 100, 8, 14); }

BarStyle bar_style(std::size_t cpus) { return cpus < 64 ? BarStyle{4, 1} : BarStyle{2, 0}; }

// The last bar has no gap after it, hence the subtraction: 4 CPUs take 5 * 4 - 1 + 4 = 23 pixels,
// 64 CPUs take 2 * 64 - 0 + 4 = 132.
int cpu_bars_width(std::size_t cpus) {
    const BarStyle bar = bar_style(cpus);
    return (bar.width + bar.gap) * static_cast<int>(cpus) - bar.gap + 2 * barsMargin;
}

WidePicture::WidePicture() = default;

WidePicture::~WidePicture() {
    releaseLayouts();
    releaseGlyphs();
    if (font) pango_font_description_free(font);
}

// The remembered texts go together with their layouts, so the new layouts that prepare makes start
// with both sides empty and setText sets them again.
void WidePicture::releaseLayouts() {
    for (SlotLayouts& slot : layouts) {
        g_object_unref(slot.caption);
        g_object_unref(slot.value);
    }
    layouts.clear();
}

// `current` mirrors what the layout holds and has to change together with it. An equal text
// returns early, and Pango keeps the lines it has already laid out.
void WidePicture::setText(PangoLayout* layout, std::string& current, const std::string& text) {
    if (current == text) return;
    current = text;
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
}

void WidePicture::releaseGlyphs() {
    glyphs.clear();
    if (glyphFont) cairo_scaled_font_destroy(glyphFont);
    // A null glyphFont is what sends place to the Pango layouts, so it must not outlive the
    // reference given up here.
    glyphFont = nullptr;
}

namespace {

// The characters figures and captions are made of, in order.
std::vector<char32_t> labelCharacters() {
    // Appended in ascending code order, because place finds a character by binary search in the
    // list made from this one. Lower-case letters are not among them: a text with one is laid out
    // by Pango.
    std::vector<char32_t> characters;
    for (char32_t c : std::u32string_view(U" %+,-./0123456789:")) characters.push_back(c);
    for (char32_t c = U'A'; c <= U'Z'; ++c) characters.push_back(c);
    for (char32_t c : {U'\u00B0', U'\u2191', U'\u2193'}) characters.push_back(c);  // °, ↑, ↓
    return characters;
}

// Positions 0 … n-1 in a sequence that has every ordered pair next to each other once (n² + 1 long):
// the words 0, 0 1, 0 2, …, 1, 1 2, … one after the other, and the first again at the end.
std::vector<std::size_t> everyPair(std::size_t n) {
    // For n = 3 this gives 0 0 1 0 2 1 1 2 2 0: ten entries whose neighbours are all nine ordered
    // pairs, a character beside itself included.
    std::vector<std::size_t> sequence;
    for (std::size_t a = 0; a < n; ++a) {
        sequence.push_back(a);
        for (std::size_t b = a + 1; b < n; ++b) {
            sequence.push_back(a);
            sequence.push_back(b);
        }
    }
    // Closes the circle with the pair of the last position and 0, which the loops leave out; an n
    // of 0 stays an empty sequence.
    if (n > 0) sequence.push_back(0);
    return sequence;
}

void appendUtf8(std::string& out, char32_t c) {
    // Six bytes are the most g_unichar_to_utf8 writes. It adds no terminating zero, so the append
    // goes by the length it returns.
    gchar buffer[6];
    out.append(buffer, static_cast<std::size_t>(g_unichar_to_utf8(static_cast<gunichar>(c), buffer)));
}

}  // namespace

// Shapes each character alone, then checks on one long line that neighbours do not influence each
// other. The results are stored only when both steps succeed; otherwise glyphs stays empty,
// glyphFont stays null and texts go through Pango. Needs `font` to be set already.
void WidePicture::shapeCharacters() {
    releaseGlyphs();
    PangoLayout* probe = pango_layout_new(textMeasure.context());
    pango_layout_set_font_description(probe, font);
    const std::vector<char32_t> characters = labelCharacters();
    PangoFont* shared = nullptr;
    std::vector<std::pair<char32_t, Glyph>> shaped;
    for (char32_t c : characters) {
        std::string text;
        appendUtf8(text, c);
        pango_layout_set_text(probe, text.c_str(), static_cast<int>(text.size()));
        PangoLayoutLine* line = pango_layout_get_line_readonly(probe, 0);
        // Each break in this loop leaves `shaped` shorter than `characters`, and the size
        // comparison after the loop turns that into a failure of the whole font.
        if (!line || !line->runs || line->runs->next) break;
        const auto* item = static_cast<PangoGlyphItem*>(line->runs->data);
        if (item->glyphs->num_glyphs != 1) break;
        const PangoGlyphInfo& info = item->glyphs->glyphs[0];
        if (info.glyph == PANGO_GLYPH_EMPTY || (info.glyph & PANGO_GLYPH_UNKNOWN_FLAG)) break;
        if (!shared) shared = item->item->analysis.font;
        if (item->item->analysis.font != shared) break;  // a fallback font: its own metrics
        shaped.push_back({c, {info.glyph, info.geometry.width, info.geometry.x_offset, info.geometry.y_offset}});
    }
    // Every character after every other one, laid out in one line, must give the same glyphs at the
    // sums of their widths: then no text of these characters differs from its pieces (no kerning, no
    // ligature).
    bool sums = shaped.size() == characters.size();
    if (sums) {
        std::string pairs;
        std::vector<const Glyph*> expected;
        // The 47 label characters make a line of 47 * 47 + 1 = 2210 characters.
        for (std::size_t at : everyPair(shaped.size())) {
            appendUtf8(pairs, shaped[at].first);
            expected.push_back(&shaped[at].second);
        }
        pango_layout_set_text(probe, pairs.c_str(), static_cast<int>(pairs.size()));
        std::size_t at = 0;
        PangoLayoutLine* line = pango_layout_get_line_readonly(probe, 0);
        sums = line && pango_layout_get_line_count(probe) == 1;
        // Pango may split the line into several runs, so `at` counts on from one run to the next.
        for (GSList* r = sums ? line->runs : nullptr; r && sums; r = r->next) {
            const auto* item = static_cast<PangoGlyphItem*>(r->data);
            sums = item->item->analysis.font == shared;
            for (int g = 0; sums && g < item->glyphs->num_glyphs; ++g, ++at) {
                const PangoGlyphInfo& info = item->glyphs->glyphs[g];
                sums = at < expected.size() && info.glyph == expected[at]->id &&
                       info.geometry.width == expected[at]->width && info.geometry.x_offset == expected[at]->xOffset &&
                       info.geometry.y_offset == expected[at]->yOffset;
            }
        }
        // The loop catches a glyph too many; this catches too few, as when a ligature has merged
        // two characters into one glyph.
        sums = sums && at == expected.size();
    }
    if (sums) {
        glyphs = std::move(shaped);
        // The scaled font belongs to the Pango font, so a reference of our own is taken;
        // releaseGlyphs gives it back.
        glyphFont = cairo_scaled_font_reference(pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(shared)));
        glyphBaseline = pango_layout_get_baseline(probe);
    }
    g_object_unref(probe);
}

// Fills the run in one of two ways and sets its width in pixels for measure. A single character
// outside the shaped ones sends the whole text to the layout, so a run never mixes the two.
void WidePicture::place(PangoLayout* layout, std::string& current, const std::string& text, Run& run) {
    run.glyphs.clear();
    if (reuseGlyphs && glyphFont) {
        run.fromGlyphs = true;
        // Summed in Pango units and rounded once at the end: three characters of 7.5 pixels make
        // 22.5, so 23 pixels, where rounding each of them would give 24.
        int x = 0;
        for (const char* p = text.c_str(); *p && run.fromGlyphs; p = g_utf8_next_char(p)) {
            // Invalid UTF-8 comes back as a value that is no character; the search does not find
            // it, and the text goes to Pango.
            const char32_t c = g_utf8_get_char_validated(p, -1);
            const auto found = std::lower_bound(glyphs.begin(), glyphs.end(), c,
                                                [](const auto& entry, char32_t key) { return entry.first < key; });
            if (found == glyphs.end() || found->first != c) {
                run.fromGlyphs = false;
                break;
            }
            const Glyph& g = found->second;
            run.glyphs.push_back({g.id, static_cast<double>(x + g.xOffset) / PANGO_SCALE,
                                  static_cast<double>(g.yOffset) / PANGO_SCALE});
            x += g.width;
        }
        if (run.fromGlyphs) {
            run.width = PANGO_PIXELS_CEIL(x);  // as the layout's pixel size rounds its logical width
            return;
        }
    }
    run.fromGlyphs = false;
    // The search may have failed midway: "12a" has placed two glyphs before the "a" is looked up.
    run.glyphs.clear();
    setText(layout, current, text);
    run.width = pixelWidth(layout);
}

// `x` and `top` are the upper left corner of the text in both cases. Glyphs are placed from the
// baseline, so their origin moves down by glyphBaseline; save and restore keep that shift and the
// font from reaching later drawing.
void WidePicture::show(cairo_t* cr, PangoLayout* layout, const Run& run, double x, double top) {
    if (!run.fromGlyphs) {
        cairo_move_to(cr, x, top);
        pango_cairo_show_layout(cr, layout);
        return;
    }
    if (run.glyphs.empty()) return;
    cairo_save(cr);
    cairo_translate(cr, x, top + static_cast<double>(glyphBaseline) / PANGO_SCALE);
    cairo_set_scaled_font(cr, glyphFont);
    cairo_show_glyphs(cr, run.glyphs.data(), static_cast<int>(run.glyphs.size()));
    cairo_restore(cr);
}

// The font is rebuilt only when the size changes: panels of 40 and 48 pixels both give 14 and
// share it. fontSize starts at 0, below the smallest size, so the first call builds the font.
// Layouts are only added here; fewer segments leave the spare ones in place.
void WidePicture::prepare(std::size_t count) {
    const int size = label_font_size(panelHeight);
    if (size != fontSize) {
        releaseLayouts();
        if (font) pango_font_description_free(font);
        const std::string name = "monospace " + std::to_string(size);
        font = pango_font_description_from_string(name.c_str());
        fontSize = size;
        // Has to come after the new font is set, as the shaped glyphs and the baseline hold for
        // that font alone.
        shapeCharacters();
    }
    while (layouts.size() < count) {
        SlotLayouts slot;
        slot.caption = pango_layout_new(textMeasure.context());
        slot.value = pango_layout_new(textMeasure.context());
        pango_layout_set_font_description(slot.caption, font);
        pango_layout_set_font_description(slot.value, font);
        layouts.push_back(std::move(slot));
    }
}

void WidePicture::followSlots(const std::vector<LabelSegment>& segments) {
    // Kept between pictures: asked on every tick, it changes only when the displays do.
    std::vector<SlotOwner>& owners = ownersNow;
    owners.clear();
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (!segments[i].kind) {
            owners.push_back({-1, i});
            continue;
        }
        const int kind = static_cast<int>(*segments[i].kind);
        // Numbers segments of the same kind in order: kinds A, B, A become (A, 0), (B, 0), (A, 1),
        // so two segments of one kind keep separate slots.
        const auto earlier = std::count_if(owners.begin(), owners.end(), [&](const SlotOwner& o) { return o.kind == kind; });
        owners.push_back({kind, static_cast<std::size_t>(earlier)});
    }
    if (owners == slotOwners && slotWidths.size() == segments.size()) return;
    // Kept per position, a reordered label would give the CPU figure the network's wide slot: a gap
    // after "CPU:" until the next restart.
    std::vector<int> widths(segments.size(), 0);
    // Each owner takes its old width along: slots of 40 and 90 pixels become 90 and 40 when their
    // two displays swap places.
    bool same = slotWidths.size() == segments.size() && slotOwners.size() == segments.size();
    for (std::size_t i = 0; same && i < owners.size(); ++i) {
        const auto was = std::find(slotOwners.begin(), slotOwners.end(), owners[i]);
        if (was == slotOwners.end()) same = false;
        else widths[i] = slotWidths[static_cast<std::size_t>(was - slotOwners.begin())];
    }
    if (!same) {
        std::fill(widths.begin(), widths.end(), 0);
        // Without this, measure would hold the picture at the old width although every slot starts
        // again from 0. After a mere reordering the width stays.
        lastWidth = 0;
    }
    slotWidths = std::move(widths);
    slotOwners = owners;
}

// Fills `measured` and the runs that draw reads, one entry per segment, so draw must be given the
// same segments.
int WidePicture::measure(const std::vector<LabelSegment>& segments, std::size_t cpus) {
    prepare(segments.size());
    followSlots(segments);
    measured.assign(segments.size(), Measure{});

    const int barsWidth = cpu_bars_width(cpus);
    int width = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const LabelSegment& segment = segments[i];
        SlotLayouts& slot = layouts[i];
        Measure& m = measured[i];
        if (!segment.label.empty()) {
            place(slot.caption, slot.captionText, segment.label, slot.captionRun);
            m.caption = slot.captionRun.width + captionGap;
        }
        if (isBars(segment)) {
            // The width of bars and graphs follows from their count, so they leave slotWidths
            // alone.
            m.slot = m.value = barsWidth;
        } else if (isGraph(segment)) {
            m.slot = m.value = static_cast<int>(segment.points.size());
        } else {
            place(slot.value, slot.valueText, segment.value, slot.valueRun);
            m.value = slot.valueRun.width;
            // A value 14 pixels wide, then one of 28, then 14 again: the slot stays at 28 and its
            // neighbours do not move.
            slotWidths[i] = std::max(slotWidths[i], m.value);
            m.slot = slotWidths[i];
        }
        width += m.caption + m.slot + segmentGap;
    }
    // The loop adds a gap after the last segment too.
    width -= segmentGap;
    // Slots already hold the widest value; this also keeps the width when a caption gets shorter
    // or there are fewer bars or graph points.
    if (segments.size() == lastSegmentCount) width = std::max(width, lastWidth);
    lastWidth = width;
    lastSegmentCount = segments.size();
    return width;
}

// `left` is the edge of the first bar, with the side margin already added by the caller; the
// margin above is added here.
void WidePicture::drawBars(cairo_t* cr, const std::vector<CoreUsage>& cores, double left, const BarStyle& bar,
                             int barArea) {
    double barX = left;
    for (std::size_t i = 0; i < cores.size(); ++i, barX += bar.width + bar.gap)
        cairo_rectangle(cr, barX, barsMargin, bar.width, barArea);
    cairo_set_source_rgba(cr, 0.5, 0.5, 0.5, 0.3);
    cairo_fill(cr);
    // Six colours at most (three bands of load, two kinds of CPU): each one's bars in one path.
    std::array<Rgb, 6> done{};
    auto doneEnd = done.begin();
    // The first CPU of each colour draws the bars of all CPUs with that colour, and `done` lets
    // the later ones pass.
    for (const CoreUsage& first : cores) {
        const Rgb color = cpu_bar_colour(first.usage, first.isLogical);
        if (std::find(done.begin(), doneEnd, color) != doneEnd) continue;
        if (doneEnd != done.end()) *doneEnd++ = color;
        barX = left;
        for (const CoreUsage& core : cores) {
            // Whole pixels: crisp edges, and a picture that only changes when a bar really moves.
            const int filled = bar_pixels(core.usage, barArea);
            if (filled > 0 && cpu_bar_colour(core.usage, core.isLogical) == color)
                cairo_rectangle(cr, barX, barsMargin + barArea - filled, bar.width, filled);
            // Moves on for skipped bars as well, since the position belongs to the CPU and not to
            // the colour.
            barX += bar.width + bar.gap;
        }
        cairo_set_source_rgb(cr, color.red, color.green, color.blue);
        cairo_fill(cr);
    }
}

void WidePicture::drawGraph(cairo_t* cr, const LabelSegment& segment, double left, int graphArea) {
    // Drawn from the columns and not from the points themselves: the picture then changes exactly when the
    // key does, and a level figure does not make a new picture every tick.
    const Rgb colour = parse_colour(segment.color);
    const double width = static_cast<double>(segment.points.size());
    auto paint = [&](const std::vector<float>& points, double top, int height, GraphGrowth growth) {
        graph_columns(points, segment.maximum, height, columns);
        paint_column_graph(cr, {left, top, width, static_cast<double>(height)}, columns, colour, growth, columnPoints);
    };
    if (segment.down.empty()) {
        paint(segment.points, barsMargin, graphArea, GraphGrowth::Up);
        return;
    }
    // With an odd height the lower half gets the extra pixel: 21 becomes 10 and 11. The key splits
    // the same way, and both must change together.
    const int up = upHalf(graphArea);
    paint(segment.points, barsMargin, up, GraphGrowth::Up);
    paint(segment.down, barsMargin + up, graphArea - up, GraphGrowth::Down);
}

cairo_surface_t* WidePicture::draw(const std::vector<LabelSegment>& segments,
                                     const std::vector<CoreUsage>& cores) {
    // Without segments the measured width is 0 or less; the picture is then one pixel wide.
    const int width = std::max(1, measure(segments, cores.size()));
    const int height = panelHeight;
    cairo_t* cr = canvas.begin(width, height);

    const double lineHeight = fontSize * 1.4;
    // Centres a line of 1.4 times the font size, then lifts it by one pixel: height 24 and size 9
    // give (24 - 12.6) / 2 - 1 = 4.7.
    const double textTop = (height - lineHeight) * 0.5 - 1;
    const BarStyle bar = bar_style(cores.size());
    const int barArea = height - 2 * barsMargin;

    // The captions share one colour and nothing overlaps: all of them go in one call, drawn last, as
    // every bar track does in one fill and every bar of a colour in one more. Each call has its cost.
    captionGlyphs.clear();
    double x = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const LabelSegment& segment = segments[i];
        const Measure& m = measured[i];
        SlotLayouts& slot = layouts[i];
        if (!segment.label.empty()) {
            if (slot.captionRun.fromGlyphs) {
                const double baseline = textTop + static_cast<double>(glyphBaseline) / PANGO_SCALE;
                // The run's glyphs count from 0 on the baseline; the shared list needs them at
                // their place in the picture.
                for (const cairo_glyph_t& g : slot.captionRun.glyphs)
                    captionGlyphs.push_back({g.index, x + g.x, baseline + g.y});
            } else {
                cairo_set_source_rgb(cr, captionColour.red, captionColour.green, captionColour.blue);
                show(cr, slot.caption, slot.captionRun, x, textTop);
            }
            x += m.caption;
        }
        if (isBars(segment)) {
            drawBars(cr, cores, x + barsMargin, bar, barArea);
        } else if (isGraph(segment)) {
            drawGraph(cr, segment, x, barArea);
        } else {
            const Rgb color = parse_colour(segment.color);
            cairo_set_source_rgb(cr, color.red, color.green, color.blue);
            show(cr, slot.value, slot.valueRun, x + m.slot - m.value, textTop);  // right-aligned in its slot
        }
        // Has to advance exactly as measure adds up, or the last segments would run past the
        // picture's edge.
        x += m.slot + segmentGap;
    }
    if (!captionGlyphs.empty()) {
        cairo_set_source_rgb(cr, captionColour.red, captionColour.green, captionColour.blue);
        cairo_set_scaled_font(cr, glyphFont);
        cairo_show_glyphs(cr, captionGlyphs.data(), static_cast<int>(captionGlyphs.size()));
    }
    cairo_destroy(cr);
    return canvas.finish();
}

// A height below 1 is ignored and the last one stays. Old slots were measured with the font of the
// old height and, as they only grow, would stay too wide on a lower panel. The font itself follows
// in prepare, at the next measure.
void WidePicture::followPanelHeight(int height) {
    if (height < 1 || height == panelHeight) return;
    panelHeight = height;
    slotWidths.clear();
    slotOwners.clear();
    lastWidth = 0;
    lastSegmentCount = 0;
}

std::string WidePicture::key(const std::vector<LabelSegment>& segments,
                               const std::vector<CoreUsage>& cores) const {
    std::string out = std::to_string(panelHeight);
    for (double c : {captionColour.red, captionColour.green, captionColour.blue}) out += static_cast<char>(c * 255);
    for (const LabelSegment& segment : segments) {
        // The separators keep the fields apart: "AB" with "C" and "A" with "BC" would otherwise
        // give the same key.
        out.append("\x1e").append(segment.label).append("\x1f").append(segment.value).append("\x1f").append(segment.color);
        if (isBars(segment)) {
            for (const CoreUsage& core : cores) {
                out += static_cast<char>(bar_pixels(core.usage, panelHeight - 2 * barsMargin));
                out += static_cast<char>(cpu_bar_colour(core.usage, core.isLogical).red * 255);  // the band of load and the kind of CPU
                out += static_cast<char>(core.isLogical);
            }
        }
        if (isGraph(segment)) {
            const int area = panelHeight - 2 * barsMargin;
            const bool network = !segment.down.empty();
            const int up = network ? upHalf(area) : area;
            // A graph without a lower half gets the whole area for its points, and the empty
            // second list is skipped.
            for (const auto& [points, height] : {std::pair{&segment.points, up}, std::pair{&segment.down, area - up}}) {
                if (points->empty()) continue;
                // The maximum enters the key only through the columns, so a new scale that moves
                // no column by a pixel keeps the picture.
                graph_columns(*points, segment.maximum, height, columns);
                out += '\x1d';
                // Two bytes a column: a tall panel has more pixels than one byte counts.
                for (int c : columns) {
                    // Low byte first, after adding 1: a column of 299 becomes 300, written as 0x2C
                    // and 0x01, and a column of -1 becomes two zero bytes.
                    out += static_cast<char>((c + 1) & 0xFF);
                    out += static_cast<char>((c + 1) >> 8);
                }
            }
        }
    }
    return out;
}

