#include "label/LabelRenderer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <pango/pangocairo.h>
#include <png.h>
#include <zlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/Directories.h"
#include "platform/FileWrite.h"

namespace {

constexpr int fallbackPanelHeight = 26;
constexpr int captionGap = 3;    // pixels after a caption
constexpr int segmentGap = 8;    // pixels between segments
constexpr int barsMargin = 2;    // pixels around the bars on every side

bool isBars(const App::LabelSegment& segment) { return segment.value == cpuBarsMarker; }

int pixelWidth(PangoLayout* layout) {
    int width = 0;
    pango_layout_get_pixel_size(layout, &width, nullptr);
    return width;
}

// libpng reports errors by longjmp to the encoder; nothing with a destructor lives in that frame.
void onPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void onPngWarning(png_structp, png_const_charp) {}
void appendPng(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
void flushNothing(png_structp) {}

// 255 / alpha in 16.16 fixed point, so that unpremultiplying needs no division per pixel.
constexpr std::array<std::uint32_t, 256> unpremultiplyFactors = [] {
    std::array<std::uint32_t, 256> factors{};
    for (std::uint32_t alpha = 1; alpha < 256; ++alpha) factors[alpha] = (255u * 65536u + alpha / 2) / alpha;
    return factors;
}();

unsigned straight(unsigned component, std::uint32_t factor) {
    return std::min(255u, (component * factor + 32768u) >> 16);
}

// Cairo keeps premultiplied native-endian ARGB; PNG wants straight RGBA bytes.
void unpremultiplyRow(const std::uint32_t* pixels, int width, unsigned char* out) {
    for (int x = 0; x < width; ++x, out += 4) {
        const std::uint32_t p = pixels[x];
        const unsigned alpha = p >> 24;
        if constexpr (std::endian::native == std::endian::little) {
            // Most of a label is clear or opaque, where the colour stays: red and blue only change places.
            if (alpha == 0xFF || alpha == 0) {
                const std::uint32_t rgba = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
                std::memcpy(out, &rgba, sizeof rgba);
                continue;
            }
        }
        unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if (alpha != 0xFF && alpha != 0) {
            const std::uint32_t factor = unpremultiplyFactors[alpha];
            r = straight(r, factor);
            g = straight(g, factor);
            b = straight(b, factor);
        }
        out[0] = static_cast<unsigned char>(r);
        out[1] = static_cast<unsigned char>(g);
        out[2] = static_cast<unsigned char>(b);
        out[3] = static_cast<unsigned char>(alpha);
    }
}

// The encoder proper, kept free of C++ objects so that libpng's longjmp skips no destructor.
bool encodeRows(cairo_surface_t* picture, std::vector<unsigned char>* out, unsigned char* row, int level) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, onPngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    const int width = cairo_image_surface_get_width(picture);
    const int height = cairo_image_surface_get_height(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    const unsigned char* data = cairo_image_surface_get_data(picture);

    png_set_write_fn(png, out, appendPng, flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // A small mostly transparent picture: level 1 without filtering is several times faster than the
    // defaults and hardly larger. On a tmpfs, level 0 (stored blocks) is cheaper still, for us and for
    // the panel that decodes it, and the size costs only memory.
    png_set_compression_level(png, level);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        unpremultiplyRow(reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride),
                         width, row);
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

Rgb parseHexColor(const std::string& text) {
    const char* digits = text.c_str();
    if (*digits == '#') ++digits;
    // As "%x" reads it: blanks, a sign and a 0x prefix are accepted; no number is black.
    char* end = nullptr;
    const unsigned long number = std::strtoul(digits, &end, 16);
    const auto value = end == digits ? 0u : static_cast<std::uint32_t>(number);
    return {((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0};
}

int panel_height_from(const GdkRectangle& geometry, const GdkRectangle& workarea) {
    const int top = workarea.y - geometry.y;
    if (top >= 1 && top <= 79) return top;
    const int bottom = (geometry.y + geometry.height) - (workarea.y + workarea.height);
    if (bottom >= 1 && bottom <= 79) return bottom;
    return fallbackPanelHeight;
}

GdkMonitor* primary_monitor() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return nullptr;
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    return monitor ? monitor : gdk_display_get_monitor(display, 0);
}

int panel_height_of_display() {
    GdkMonitor* monitor = primary_monitor();
    if (!monitor) return fallbackPanelHeight;
    GdkRectangle geometry{}, workarea{};
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &workarea);
    return panel_height_from(geometry, workarea);
}

int display_scale_factor() {
    GdkMonitor* monitor = primary_monitor();
    return monitor ? std::max(1, gdk_monitor_get_scale_factor(monitor)) : 1;
}

int label_font_size(int panelHeight) { return std::clamp(panelHeight * 40 / 100, 8, 14); }

int bar_pixels(double usage, int area) {
    if (area < 1) return 0;
    const double filled = std::isfinite(usage) ? usage / 100.0 * area : 0.0;
    return std::clamp(static_cast<int>(std::lround(filled)), 1, area);
}

BarStyle bar_style(std::size_t cpus) { return cpus < 64 ? BarStyle{4, 1} : BarStyle{2, 0}; }

int cpu_bars_width(std::size_t cpus) {
    const BarStyle bar = bar_style(cpus);
    return (bar.width + bar.gap) * static_cast<int>(cpus) - bar.gap + 2 * barsMargin;
}

Rgb cpu_bar_color(const CoreUsage& core) {
    const int band = core.usage < 50.0 ? 0 : core.usage < 80.0 ? 1 : 2;
    static constexpr Rgb physical[] = {{0.0, 0.8, 0.8}, {0.2, 0.4, 1.0}, {0.6, 0.2, 0.8}};  // cyan, blue, purple
    static constexpr Rgb sibling[] = {{0.2, 0.8, 0.2}, {0.9, 0.8, 0.0}, {1.0, 0.6, 0.0}};   // green, yellow, orange
    return core.isLogical ? sibling[band] : physical[band];
}

LabelRenderer::LabelRenderer() {
    // Text is measured on a throw-away 1×1 surface of the picture's own format and transformation, so
    // that the kept layouts draw on the picture as they are: updating them for the picture's context
    // would mark them changed and lay every text out again on each picture.
    measureSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    measureContext = cairo_create(measureSurface);
    pangoContext = pango_cairo_create_context(measureContext);
}

LabelRenderer::~LabelRenderer() {
    releaseLayouts();
    releaseGlyphs();
    if (font) pango_font_description_free(font);
    g_object_unref(pangoContext);
    cairo_destroy(measureContext);
    cairo_surface_destroy(measureSurface);
    if (canvas) cairo_surface_destroy(canvas);
}

void LabelRenderer::releaseLayouts() {
    for (SlotLayouts& slot : layouts) {
        g_object_unref(slot.caption);
        g_object_unref(slot.value);
    }
    layouts.clear();
}

void LabelRenderer::setText(PangoLayout* layout, std::string& current, const std::string& text) {
    if (current == text) return;
    current = text;
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
}

void LabelRenderer::releaseGlyphs() {
    glyphs.clear();
    if (glyphFont) cairo_scaled_font_destroy(glyphFont);
    glyphFont = nullptr;
}

namespace {

// The characters figures and captions are made of, in order.
std::vector<char32_t> labelCharacters() {
    std::vector<char32_t> characters;
    for (char32_t c : std::u32string_view(U" %+,-./0123456789:")) characters.push_back(c);
    for (char32_t c = U'A'; c <= U'Z'; ++c) characters.push_back(c);
    for (char32_t c : {U'\u00B0', U'\u2191', U'\u2193'}) characters.push_back(c);  // °, ↑, ↓
    return characters;
}

// Positions 0 … n-1 in a sequence that has every ordered pair next to each other once (n² + 1 long):
// the words 0, 0 1, 0 2, …, 1, 1 2, … one after the other, and the first again at the end.
std::vector<std::size_t> everyPair(std::size_t n) {
    std::vector<std::size_t> sequence;
    for (std::size_t a = 0; a < n; ++a) {
        sequence.push_back(a);
        for (std::size_t b = a + 1; b < n; ++b) {
            sequence.push_back(a);
            sequence.push_back(b);
        }
    }
    if (n > 0) sequence.push_back(0);
    return sequence;
}

void appendUtf8(std::string& out, char32_t c) {
    gchar buffer[6];
    out.append(buffer, static_cast<std::size_t>(g_unichar_to_utf8(static_cast<gunichar>(c), buffer)));
}

}  // namespace

void LabelRenderer::shapeCharacters() {
    releaseGlyphs();
    PangoLayout* probe = pango_layout_new(pangoContext);
    pango_layout_set_font_description(probe, font);
    const std::vector<char32_t> characters = labelCharacters();
    PangoFont* shared = nullptr;
    std::vector<std::pair<char32_t, Glyph>> shaped;
    for (char32_t c : characters) {
        std::string text;
        appendUtf8(text, c);
        pango_layout_set_text(probe, text.c_str(), static_cast<int>(text.size()));
        PangoLayoutLine* line = pango_layout_get_line_readonly(probe, 0);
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
        for (std::size_t at : everyPair(shaped.size())) {
            appendUtf8(pairs, shaped[at].first);
            expected.push_back(&shaped[at].second);
        }
        pango_layout_set_text(probe, pairs.c_str(), static_cast<int>(pairs.size()));
        std::size_t at = 0;
        PangoLayoutLine* line = pango_layout_get_line_readonly(probe, 0);
        sums = line && pango_layout_get_line_count(probe) == 1;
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
        sums = sums && at == expected.size();
    }
    if (sums) {
        glyphs = std::move(shaped);
        glyphFont = cairo_scaled_font_reference(pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(shared)));
        glyphBaseline = pango_layout_get_baseline(probe);
    }
    g_object_unref(probe);
}

void LabelRenderer::place(PangoLayout* layout, std::string& current, const std::string& text, Run& run) {
    run.glyphs.clear();
    if (reuseGlyphs && glyphFont) {
        run.fromGlyphs = true;
        int x = 0;
        for (const char* p = text.c_str(); *p && run.fromGlyphs; p = g_utf8_next_char(p)) {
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
    run.glyphs.clear();
    setText(layout, current, text);
    run.width = pixelWidth(layout);
}

void LabelRenderer::show(cairo_t* cr, PangoLayout* layout, const Run& run, double x, double top) {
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

void LabelRenderer::prepare(std::size_t count) {
    const int size = label_font_size(panelHeight);
    if (size != fontSize) {
        releaseLayouts();
        if (font) pango_font_description_free(font);
        const std::string name = "monospace " + std::to_string(size);
        font = pango_font_description_from_string(name.c_str());
        fontSize = size;
        shapeCharacters();
    }
    while (layouts.size() < count) {
        SlotLayouts slot;
        slot.caption = pango_layout_new(pangoContext);
        slot.value = pango_layout_new(pangoContext);
        pango_layout_set_font_description(slot.caption, font);
        pango_layout_set_font_description(slot.value, font);
        layouts.push_back(std::move(slot));
    }
}

int LabelRenderer::measure(const std::vector<App::LabelSegment>& segments, std::size_t cpus) {
    prepare(segments.size());
    if (slotWidths.size() != segments.size()) slotWidths.assign(segments.size(), 0);
    measured.assign(segments.size(), Measure{});

    const int barsWidth = cpu_bars_width(cpus);
    int width = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const App::LabelSegment& segment = segments[i];
        SlotLayouts& slot = layouts[i];
        Measure& m = measured[i];
        if (!segment.label.empty()) {
            place(slot.caption, slot.captionText, segment.label, slot.captionRun);
            m.caption = slot.captionRun.width + captionGap;
        }
        if (isBars(segment)) {
            m.slot = m.value = barsWidth;
        } else {
            place(slot.value, slot.valueText, segment.value, slot.valueRun);
            m.value = slot.valueRun.width;
            slotWidths[i] = std::max(slotWidths[i], m.value);
            m.slot = slotWidths[i];
        }
        width += m.caption + m.slot + segmentGap;
    }
    width -= segmentGap;
    if (segments.size() == lastSegmentCount) width = std::max(width, lastWidth);
    lastWidth = width;
    lastSegmentCount = segments.size();
    return width;
}

void LabelRenderer::drawBars(cairo_t* cr, const std::vector<CoreUsage>& cores, double left, const BarStyle& bar,
                             int barArea) {
    double barX = left;
    for (std::size_t i = 0; i < cores.size(); ++i, barX += bar.width + bar.gap)
        cairo_rectangle(cr, barX, barsMargin, bar.width, barArea);
    cairo_set_source_rgba(cr, 0.5, 0.5, 0.5, 0.3);
    cairo_fill(cr);
    // Six colours at most (three bands of load, two kinds of CPU): each one's bars in one path.
    std::array<Rgb, 6> done{};
    auto doneEnd = done.begin();
    for (const CoreUsage& first : cores) {
        const Rgb color = cpu_bar_color(first);
        if (std::find(done.begin(), doneEnd, color) != doneEnd) continue;
        if (doneEnd != done.end()) *doneEnd++ = color;
        barX = left;
        for (const CoreUsage& core : cores) {
            // Whole pixels: crisp edges, and a picture that only changes when a bar really moves.
            const int filled = bar_pixels(core.usage, barArea);
            if (filled > 0 && cpu_bar_color(core) == color)
                cairo_rectangle(cr, barX, barsMargin + barArea - filled, bar.width, filled);
            barX += bar.width + bar.gap;
        }
        cairo_set_source_rgb(cr, color.red, color.green, color.blue);
        cairo_fill(cr);
    }
}

cairo_surface_t* LabelRenderer::draw(const std::vector<App::LabelSegment>& segments,
                                     const std::vector<CoreUsage>& cores) {
    const int width = std::max(1, measure(segments, cores.size()));
    const int height = panelHeight;
    if (!canvas || cairo_image_surface_get_width(canvas) != width || cairo_image_surface_get_height(canvas) != height) {
        if (canvas) cairo_surface_destroy(canvas);
        canvas = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    }
    cairo_t* cr = cairo_create(canvas);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);

    const double lineHeight = fontSize * 1.4;
    const double textTop = (height - lineHeight) * 0.5 - 1;
    const BarStyle bar = bar_style(cores.size());
    const int barArea = height - 2 * barsMargin;

    // The captions share one colour and nothing overlaps: all of them go in one call, drawn last, as
    // every bar track does in one fill and every bar of a colour in one more. Each call has its cost.
    captionGlyphs.clear();
    double x = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const App::LabelSegment& segment = segments[i];
        const Measure& m = measured[i];
        SlotLayouts& slot = layouts[i];
        if (!segment.label.empty()) {
            if (slot.captionRun.fromGlyphs) {
                const double baseline = textTop + static_cast<double>(glyphBaseline) / PANGO_SCALE;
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
        } else {
            const Rgb color = parseHexColor(segment.color);
            cairo_set_source_rgb(cr, color.red, color.green, color.blue);
            show(cr, slot.value, slot.valueRun, x + m.slot - m.value, textTop);  // right-aligned in its slot
        }
        x += m.slot + segmentGap;
    }
    if (!captionGlyphs.empty()) {
        cairo_set_source_rgb(cr, captionColour.red, captionColour.green, captionColour.blue);
        cairo_set_scaled_font(cr, glyphFont);
        cairo_show_glyphs(cr, captionGlyphs.data(), static_cast<int>(captionGlyphs.size()));
    }
    cairo_destroy(cr);
    cairo_surface_flush(canvas);
    return canvas;
}

void LabelRenderer::followPanelHeight(int height) {
    if (height < 1 || height == panelHeight) return;
    panelHeight = height;
    slotWidths.clear();
    lastWidth = 0;
    lastSegmentCount = 0;
}

std::string LabelRenderer::key(const std::vector<App::LabelSegment>& segments,
                               const std::vector<CoreUsage>& cores) const {
    std::string out = std::to_string(panelHeight);
    for (double c : {captionColour.red, captionColour.green, captionColour.blue}) out += static_cast<char>(c * 255);
    for (const App::LabelSegment& segment : segments) {
        out.append("\x1e").append(segment.label).append("\x1f").append(segment.value).append("\x1f").append(segment.color);
        if (isBars(segment)) {
            for (const CoreUsage& core : cores) {
                out += static_cast<char>(bar_pixels(core.usage, panelHeight - 2 * barsMargin));
                out += static_cast<char>(cpu_bar_color(core).red * 255);  // the band of load and the kind of CPU
                out += static_cast<char>(core.isLogical);
            }
        }
    }
    return out;
}

namespace {

void appendBigEndian(std::vector<unsigned char>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(value >> shift));
}

// A chunk: length, type, data and the CRC of type and data.
void appendChunk(std::vector<unsigned char>& out, const char* type, const unsigned char* data, std::size_t size) {
    appendBigEndian(out, static_cast<std::uint32_t>(size));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    appendBigEndian(out, static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// The picture as a PNG whose pixels sit in stored (uncompressed) deflate blocks, written in one pass
// without libpng: where the pictures live in memory, compressing them saves nothing worth the time,
// ours or the decoding panel's.
void encodeStored(cairo_surface_t* picture, std::vector<unsigned char>& out, std::vector<unsigned char>& rows) {
    const int width = cairo_image_surface_get_width(picture);
    const int height = cairo_image_surface_get_height(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    const unsigned char* data = cairo_image_surface_get_data(picture);
    const std::size_t rowBytes = 1 + 4 * static_cast<std::size_t>(width);  // filter type 0, then RGBA
    rows.resize(rowBytes * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        unsigned char* row = rows.data() + rowBytes * static_cast<std::size_t>(y);
        row[0] = 0;
        unpremultiplyRow(reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride), width,
                         row + 1);
    }

    out.clear();
    static const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.insert(out.end(), signature, signature + sizeof signature);
    std::vector<unsigned char> header;
    appendBigEndian(header, static_cast<std::uint32_t>(width));
    appendBigEndian(header, static_cast<std::uint32_t>(height));
    // 8 bits per channel, RGBA, deflate, adaptive filtering (every row uses none), not interlaced.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    appendChunk(out, "IHDR", header.data(), header.size());

    // The zlib stream: its header, stored blocks of at most 65535 bytes, the Adler-32 of the rows.
    constexpr std::size_t maxBlock = 65535;
    const std::size_t blocks = std::max<std::size_t>(1, (rows.size() + maxBlock - 1) / maxBlock);
    const std::size_t streamSize = 2 + rows.size() + 5 * blocks + 4;
    // The IDAT chunk is framed by hand: its data is the stream, assembled in place.
    out.reserve(out.size() + 12 + streamSize + 12);
    appendBigEndian(out, static_cast<std::uint32_t>(streamSize));
    const std::size_t crcFrom = out.size();
    out.insert(out.end(), {'I', 'D', 'A', 'T', 0x78, 0x01});
    for (std::size_t at = 0, block = 0; block < blocks; ++block) {
        const std::size_t size = std::min(maxBlock, rows.size() - at);
        const bool last = block + 1 == blocks;
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<unsigned char>(size & 0xFF));
        out.push_back(static_cast<unsigned char>(size >> 8));
        out.push_back(static_cast<unsigned char>(~size & 0xFF));
        out.push_back(static_cast<unsigned char>((~size >> 8) & 0xFF));
        out.insert(out.end(), rows.begin() + static_cast<std::ptrdiff_t>(at),
                    rows.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
    }
    appendBigEndian(out, static_cast<std::uint32_t>(adler32(adler32(0, nullptr, 0), rows.data(),
                                                             static_cast<uInt>(rows.size()))));
    appendBigEndian(out, static_cast<std::uint32_t>(
                              crc32(0, out.data() + crcFrom, static_cast<uInt>(out.size() - crcFrom))));
    appendChunk(out, "IEND", nullptr, 0);
}

}  // namespace

const std::vector<unsigned char>& LabelRenderer::encode(cairo_surface_t* picture) {
    png.clear();
    cairo_surface_flush(picture);
    if (cairo_image_surface_get_format(picture) != CAIRO_FORMAT_ARGB32) return png;
    if (compressionLevel == 0) {
        encodeStored(picture, png, row);
        return png;
    }
    row.resize(static_cast<std::size_t>(cairo_image_surface_get_width(picture)) * 4);
    if (!encodeRows(picture, &png, row.data(), compressionLevel)) png.clear();
    return png;
}

namespace {

// Rewrites an existing picture of ours in place, so that its directory is never touched: a changed
// directory makes toolkits in the panel read their whole icon theme again. Only a plain regular
// file of ours with one name is rewritten; anything else at the path is left to be replaced.
bool rewriteInPlace(const std::string& path, const std::vector<unsigned char>& data) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    const bool ours = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
                      info.st_nlink == 1;
    // Written over the old bytes and then cut to length: a picture of the same size (the usual case)
    // reuses the file's pages, where truncating to nothing first would free and allocate them every time.
    // Only a longer old file needs the cut.
    const auto size = static_cast<off_t>(data.size());
    const bool written =
        ours && files::write_all(fd, std::string_view(reinterpret_cast<const char*>(data.data()), data.size())) &&
        (info.st_size <= size || ::ftruncate(fd, size) == 0);
    ::close(fd);
    return written;
}

// Writes a new file at `temporary` (whatever is found there, a link or another user's file, is removed,
// never followed or written through) and renames it to `target`.
void replaceFile(const std::string& temporary, const std::string& target, const std::vector<unsigned char>& data) {
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(temporary.c_str(), flags, 0644);
    if (fd < 0 && errno == EEXIST) {
        ::unlink(temporary.c_str());
        fd = ::open(temporary.c_str(), flags, 0644);
    }
    if (fd >= 0) {
        files::write_all(fd, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
        ::close(fd);
    }
    ::rename(temporary.c_str(), target.c_str());
}

}  // namespace

std::string LabelRenderer::publish(const std::string& iconPath, const std::vector<unsigned char>& data,
                                   bool freshName) {
    const std::string dir = files::directory_of(iconPath);
    // Checked before every picture: a directory that someone else owns or may write (or that a cleaner of
    // /tmp removed, then another user made anew) would show their pictures in our panel. Nothing is
    // written then, and the name shown stays.
    if (!files::ensure_private_directory(dir)) {
        if (freshName && !freshNames.empty()) return freshNames.back();
        return pictureCounter % 2 == 1 ? "Meridot_b" : "Meridot_a";
    }
    ++pictureCounter;
    if (freshName) {
        const std::string name = "Meridot_" + std::to_string(pictureCounter);
        replaceFile(iconPath, dir + "/" + name + ".png", data);
        freshNames.push_back(name);
        // The newest is shown; the one before may still be loading in the host.
        while (freshNames.size() > 2) {
            ::unlink((dir + "/" + freshNames.front() + ".png").c_str());
            freshNames.erase(freshNames.begin());
        }
        return name;
    }
    removeFreshPictures(iconPath);
    // The file not shown now is the one written: the host may still be reading the other.
    const std::string name = pictureCounter % 2 == 1 ? "Meridot_b" : "Meridot_a";
    const std::string target = dir + "/" + name + ".png";
    if (!rewriteInPlace(target, data)) replaceFile(iconPath, target, data);
    return name;
}

void LabelRenderer::removeFreshPictures(const std::string& iconPath) {
    const std::string dir = iconPath.substr(0, iconPath.rfind('/'));
    for (const std::string& name : freshNames) ::unlink((dir + "/" + name + ".png").c_str());
    freshNames.clear();
}
