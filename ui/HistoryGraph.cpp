/*
 * Turns series of the sampler's history into drawing areas with a tooltip and a spoken
 * description. Each area carries a GraphData under the key "graph", and the draw, tooltip and
 * describe code find everything through it. Samples are read from the history at the moment they
 * are needed, so after a new tick history_graph_refresh has just to rewrite the description and
 * queue a redraw. A pair graph is built as a graph of one series first and then completed with its
 * second series and two keys.
 */
#include "ui/HistoryGraph.h"

#include <time.h>

#include <cmath>
#include <cstdio>

#include "draw/AreaGraph.h"
#include "i18n/L10n.h"
#include "metrics/MemoryService.h"
#include "metrics/NetworkService.h"
#include "ui/Palette.h"
#include "ui/ViewHelpers.h"

namespace {

// What a graph's drawing area needs; freed with the area. The history is the sampler's, which
// outlives the popup and so every graph in it.
struct GraphData {
    const History* history;
    std::size_t series;
    GraphUnit unit;
    double maximum;  // fixed scale; 0 for the recent maximum
    // A pair drawn apart on one scale: `series` above the middle, `below` under it (network up and down,
    // disk read and write); history->size() for a graph of one series. The keys name the two in the tooltip.
    std::size_t below;
    // Non-null marks a pair: drawing, tooltip and description branch on it. Both keys are kept as
    // bare pointers, so they must stay valid as long as the area, as string literals do.
    const char* aboveKey = nullptr;
    const char* belowKey = nullptr;
};

// Below these a quiet figure is not blown up to the graph's full height.
constexpr double kBytesFloor = 1024.0 * 1024.0;
constexpr double kRateFloor = 1024.0;

// Null for a widget that carries no such data; drawing, tooltip and refresh then do nothing.
GraphData* data_of(GtkWidget* area) { return static_cast<GraphData*>(g_object_get_data(G_OBJECT(area), "graph")); }

GraphSeries graph_series(const SeriesView& view) { return {view.older, view.newer}; }

// The value that stands for full height in a graph of one series. Percent ignores the samples, so
// 50 is half height however quiet the period was; Bytes prefers the fixed maximum; a rate follows
// its recent samples and ignores `maximum`. Pairs do not come through here, because their scale
// has to cover both series.
double scale_of(const GraphData& d, const SeriesView& view) {
    switch (d.unit) {
    case GraphUnit::Percent:
        return 100.0;
    case GraphUnit::Bytes:
        return d.maximum > 0 ? d.maximum : graph_maximum(graph_series(view), kBytesFloor);
    case GraphUnit::BytesPerSecond:
        return graph_maximum(graph_series(view), kRateFloor);
    }
    return 100.0;
}

// Strips leading spaces only, so "  1.0K" becomes "1.0K"; text of nothing but spaces becomes
// empty.
std::string trimmed(std::string text) {
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

gboolean draw_graph(GtkWidget* area, cairo_t* cr, gpointer) {
    const GraphData* d = data_of(area);
    if (!d) return FALSE;
    const double w = gtk_widget_get_allocated_width(area);
    const double h = gtk_widget_get_allocated_height(area);
    GdkRGBA fg;
    gtk_style_context_get_color(gtk_widget_get_style_context(area), gtk_widget_get_state_flags(area), &fg);
    // A faint frame and half-way line, so that an idle figure still shows where its graph is.
    cairo_set_source_rgba(cr, fg.red, fg.green, fg.blue, 0.18);
    cairo_set_line_width(cr, 1);
    // Cairo centres a stroke on its path, so a one-pixel line at a half coordinate fills one row
    // or column of pixels instead of blurring over two.
    cairo_rectangle(cr, 0.5, 0.5, w - 1, h - 1);
    cairo_stroke(cr);
    cairo_set_source_rgba(cr, fg.red, fg.green, fg.blue, 0.08);
    // Rounding down before adding the half keeps the line sharp for odd heights too: 41 gives
    // 20.5, and so does 40.
    cairo_move_to(cr, 1, std::floor(h / 2) + 0.5);
    cairo_line_to(cr, w - 1, std::floor(h / 2) + 0.5);
    cairo_stroke(cr);

    // One pixel is left free on each side for the frame. query_tooltip subtracts the same margins
    // from the pointer and the width, so the two must change together.
    const GraphRect inside{1, 1, w - 2, h - 2};
    const bool dark = active_dark();
    if (d->aboveKey) {
        paint_network_graph(cr, inside, graph_series(d->history->series(d->series)),
                            graph_series(d->history->series(d->below)), kRateFloor, graph_colour(dark),
                            graph_second_colour(dark));
        return TRUE;
    }
    const SeriesView view = d->history->series(d->series);
    paint_area_graph(cr, inside, graph_series(view), scale_of(*d, view), graph_colour(dark));
    return TRUE;
}

gboolean query_tooltip(GtkWidget* area, gint x, gint, gboolean keyboard, GtkTooltip* tooltip, gpointer) {
    const GraphData* d = data_of(area);
    if (!d) return FALSE;
    const SeriesView view = d->history->series(d->series);
    // From the keyboard there is no point under a pointer: the newest one.
    const std::size_t slot = keyboard ? view.size() - 1
                                      : graph_slot_at(x - 1.0, gtk_widget_get_allocated_width(area) - 2.0, view.size());
    // Also catches an empty series from the keyboard: 0 - 1 wraps to the largest std::size_t,
    // which fails this test. FALSE means that no tooltip is shown.
    if (slot >= view.size()) return FALSE;
    if (d->aboveKey) {
        // The same slot is read from both series, so the two lines of the tooltip speak of the
        // same moment, whichever half the pointer is in.
        const SeriesView below = d->history->series(d->below);
        const std::string text = L10n::tr(d->aboveKey, graph_tooltip(*d->history, view, slot, d->unit).c_str()) +
                                 "\n" +
                                 L10n::tr(d->belowKey, graph_tooltip(*d->history, below, slot, d->unit).c_str());
        gtk_tooltip_set_text(tooltip, text.c_str());
        return TRUE;
    }
    gtk_tooltip_set_text(tooltip, graph_tooltip(*d->history, view, slot, d->unit).c_str());
    return TRUE;
}

// "Upload: now …; Download: now …": each of a pair's descriptions after its key.
std::string pair_description(const History& history, std::size_t above, const char* aboveKey, std::size_t below,
                             const char* belowKey) {
    const std::string first = graph_description(series_stats(history.series(above)), GraphUnit::BytesPerSecond);
    const std::string second = graph_description(series_stats(history.series(below)), GraphUnit::BytesPerSecond);
    return L10n::tr(aboveKey, first.c_str()) + "; " + L10n::tr(belowKey, second.c_str());
}

// The description is a snapshot in words and does not follow the history by itself, so it is
// written again at every refresh.
void describe(GtkWidget* area, const GraphData& d) {
    AtkObject* accessible = gtk_widget_get_accessible(area);
    if (!accessible) return;
    const std::string text =
        d.aboveKey ? pair_description(*d.history, d.series, d.aboveKey, d.below, d.belowKey)
                   : graph_description(series_stats(d.history->series(d.series)), d.unit);
    atk_object_set_description(accessible, text.c_str());
}

GtkWidget* pair_graph_new(const History& history, HistoryFigure above, const char* aboveKey, HistoryFigure below,
                          const char* belowKey, const std::string& name, int height) {
    GtkWidget* area =
        history_graph_new(history, history.seriesOf(above), GraphUnit::BytesPerSecond, name, height);
    GraphData* d = data_of(area);
    d->below = history.seriesOf(below);
    d->aboveKey = aboveKey;
    d->belowKey = belowKey;
    // history_graph_new has already described the area, but as a single series, because the keys
    // were not set yet; this replaces that text with the pair's.
    describe(area, *d);
    return area;
}

}  // namespace

// Percentages are rounded to whole numbers, so 41.6 gives "42%". The percent case does not test
// for NaN; graph_description and graph_tooltip sort out gaps before they pass a current or single
// value.
std::string graph_figure_text(double value, GraphUnit unit) {
    char text[32];
    switch (unit) {
    case GraphUnit::Percent:
        std::snprintf(text, sizeof text, "%.0f%%", value);
        return text;
    case GraphUnit::Bytes:
        // The comparison is false for NaN as well as for negative values, so both become 0;
        // converting them to unsigned long would be undefined.
        return MemoryInfo::formatShort(value > 0 ? static_cast<unsigned long>(value) : 0);
    case GraphUnit::BytesPerSecond:
        return trimmed(NetworkSpeed::format(value > 0 ? value : 0)) + "/s";
    }
    return {};
}

std::string graph_description(const SeriesStats& stats, GraphUnit unit) {
    // Without a sample there is no highest or average to report, so this comes before those
    // figures are used.
    if (stats.samples == 0) return L10n::tr("history.none");
    // A gap at the newest point: the current figure is unknown, said as a dash rather than a zero.
    const std::string current = std::isnan(stats.current) ? "–" : graph_figure_text(stats.current, unit);
    return L10n::tr("history.figures", current.c_str(), graph_figure_text(stats.highest, unit).c_str(),
                    graph_figure_text(stats.average, unit).c_str());
}

std::string graph_tooltip(const History& history, const SeriesView& series, std::size_t slot, GraphUnit unit) {
    // A newest time of 0 means that no tick has been recorded, so there is no clock time to count
    // back from. The range check also keeps the unsigned subtraction below from wrapping.
    if (history.newestWallSeconds() == 0 || slot >= series.size()) return L10n::tr("history.none");
    const std::int64_t age = static_cast<std::int64_t>(series.size() - 1 - slot);
    // Counts back from the newest point: with 300 points at 2000 ms, slot 289 has age 10 and lies
    // 20 seconds before it. Multiplying before dividing keeps intervals that are not whole seconds
    // right, so 4 points at 1500 ms are 6 seconds.
    const time_t at = static_cast<time_t>(history.newestWallSeconds() - age * history.intervalMs() / 1000);
    tm local{};
    localtime_r(&at, &local);
    char clock[16];
    std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
    const float value = series.at(slot);
    // NaN marks a point without a measurement; its time is still known and is shown.
    if (std::isnan(value)) return L10n::tr("history.gap", clock);
    return L10n::tr("history.tooltip", graph_figure_text(value, unit).c_str(), clock);
}

Rgb graph_colour(bool dark) { return parse_colour(dark ? "#62A0EA" : "#1C71D8"); }

Rgb graph_second_colour(bool dark) { return parse_colour(dark ? "#FFA348" : "#C64600"); }

GtkWidget* history_graph_new(const History& history, std::size_t series, GraphUnit unit, const std::string& name,
                             int height, double maximum) {
    GtkWidget* area = gtk_drawing_area_new();
    gtk_widget_set_hexpand(area, TRUE);
    gtk_widget_set_size_request(area, 80, scaled(height));
    // `below` starts as history.size(), one past the last series, and the keys start as null,
    // which together make this a graph of one series.
    auto* d = new GraphData{&history, series, unit, maximum, history.size()};
    // The area owns the data from here on and deletes it through this callback, so nothing else
    // may free it.
    g_object_set_data_full(G_OBJECT(area), "graph", d, [](gpointer p) { delete static_cast<GraphData*>(p); });
    g_signal_connect(area, "draw", G_CALLBACK(draw_graph), nullptr);
    // GTK emits "query-tooltip" only for widgets that have this flag set.
    gtk_widget_set_has_tooltip(area, TRUE);
    g_signal_connect(area, "query-tooltip", G_CALLBACK(query_tooltip), nullptr);
    if (AtkObject* accessible = gtk_widget_get_accessible(area)) atk_object_set_role(accessible, ATK_ROLE_IMAGE);
    set_accessible_name(area, name);
    describe(area, *d);
    return area;
}

GtkWidget* network_graph_new(const History& history, const std::string& name, int height) {
    return pair_graph_new(history, HistoryFigure::NetworkUp, "history.up", HistoryFigure::NetworkDown, "history.down",
                          name, height);
}

// Uses the same figures, keys and order as network_graph_new, so this text matches what the graph
// itself says; change both together. The disk functions are paired in the same way.
std::string network_description(const History& history) {
    return pair_description(history, history.seriesOf(HistoryFigure::NetworkUp), "history.up",
                            history.seriesOf(HistoryFigure::NetworkDown), "history.down");
}

GtkWidget* disk_graph_new(const History& history, const std::string& name, int height) {
    return pair_graph_new(history, HistoryFigure::DiskRead, "history.read", HistoryFigure::DiskWrite, "history.write",
                          name, height);
}

std::string disk_description(const History& history) {
    return pair_description(history, history.seriesOf(HistoryFigure::DiskRead), "history.read",
                            history.seriesOf(HistoryFigure::DiskWrite), "history.write");
}

void history_graph_refresh(GtkWidget* graph, double maximum) {
    GraphData* d = data_of(graph);
    if (!d) return;
    // 0, the default, keeps the scale set earlier, so a fixed maximum can be replaced but not
    // taken back to the recent maximum.
    if (maximum > 0) d->maximum = maximum;
    describe(graph, *d);
    gtk_widget_queue_draw(graph);
}
