#include "ui/MemoryNetworkView.h"

#include <string>

#include "draw/Colour.h"
#include "i18n/L10n.h"
#include "metrics/SystemInfo.h"
#include "ui/HistoryGraph.h"
#include "ui/Palette.h"
#include "ui/ViewHelpers.h"

namespace {

constexpr int kGraphHeight = 52;

GtkWidget* add(GtkWidget* box, GtkWidget* child, guint padding = 0) {
    gtk_box_pack_start(GTK_BOX(box), child, FALSE, FALSE, padding);
    return child;
}

GtkWidget* start_aligned(const std::string& text, const TextStyle& style) {
    GtkWidget* label = styled_label(text, style);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    return label;
}

// Ten minutes back at the left, now at the right, as the graph runs in every language; the row keeps
// that order in a right-to-left page too.
GtkWidget* time_axis() {
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_direction(row, GTK_TEXT_DIR_LTR);
    const TextStyle small{8};
    GtkWidget* oldest = styled_label(L10n::tr("history.axis.10"), small);
    GtkWidget* middle = styled_label(L10n::tr("history.axis.5"), small);
    GtkWidget* now = styled_label(L10n::tr("history.axis.now"), small);
    gtk_label_set_xalign(GTK_LABEL(oldest), 0);
    gtk_label_set_xalign(GTK_LABEL(middle), 0.5);
    gtk_label_set_xalign(GTK_LABEL(now), 1);
    gtk_box_pack_start(GTK_BOX(row), oldest, TRUE, TRUE, 0);
    gtk_box_set_center_widget(GTK_BOX(row), middle);
    gtk_box_pack_end(GTK_BOX(row), now, TRUE, TRUE, 0);
    return row;
}

// The graph's name above it, the time axis under it; the graph is returned.
GtkWidget* add_graph(GtkWidget* box, const std::string& name, GtkWidget* graph) {
    add(box, start_aligned(name, {9, 600}), 2);
    add(box, graph);
    add(box, time_axis());
    return graph;
}

GtkWidget* swatch() {
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_label_set_use_markup(GTK_LABEL(label), TRUE);
    return label;
}

// A square in the colour, so that the figures say which line of the network graph is theirs.
void set_swatch(GtkWidget* label, const Rgb& colour) {
    const std::string markup = "<span foreground=\"" + colour_text(colour) + "\">\u25A0</span>";
    gtk_label_set_markup(GTK_LABEL(label), markup.c_str());
}

GtkWidget* keyed_row(GtkWidget* box, GtkWidget* key, GtkWidget* figures) {
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_box_pack_start(GTK_BOX(row), key, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), figures, TRUE, TRUE, 0);
    return add(box, row);
}

// A figures line that is longer than the page in some languages goes on under itself, whole.
GtkWidget* figures_label() {
    GtkWidget* label = start_aligned("", {9});
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    return label;
}

void set_text(GtkWidget* label, const std::string& text) {
    if (text != gtk_label_get_text(GTK_LABEL(label))) gtk_label_set_text(GTK_LABEL(label), text.c_str());
}

}  // namespace

MemoryNetworkView::MemoryNetworkView(SystemInfo& info) : info(info), root(gtk_box_new(GTK_ORIENTATION_VERTICAL, 2)) {
    gtk_widget_set_margin_start(root, 8);
    gtk_widget_set_margin_end(root, 8);
    gtk_widget_set_margin_top(root, 4);
    gtk_widget_set_margin_bottom(root, 4);
    const History& history = info.history;

    const std::string memoryName = L10n::tr("history.memory");
    memoryGraph = add_graph(root, memoryName,
                            history_graph_new(history, history.seriesOf(HistoryFigure::MemoryUsed), GraphUnit::Bytes,
                                              memoryName, kGraphHeight, static_cast<double>(info.memory.total)));
    memoryFigures = add(root, figures_label());
    add(root, gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), 2);

    const std::string swapName = L10n::tr("history.swap");
    swapGraph = add_graph(root, swapName,
                          history_graph_new(history, history.seriesOf(HistoryFigure::SwapUsed), GraphUnit::Bytes,
                                            swapName, kGraphHeight));
    swapFigures = add(root, figures_label());
    add(root, gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), 2);

    const std::string networkName = L10n::tr("history.network");
    networkGraph = add_graph(root, networkName, network_graph_new(history, networkName, kGraphHeight));
    uploadKey = swatch();
    uploadFigures = figures_label();
    keyed_row(root, uploadKey, uploadFigures);
    downloadKey = swatch();
    downloadFigures = figures_label();
    keyed_row(root, downloadKey, downloadFigures);
    gtk_widget_show_all(root);
}

void MemoryNetworkView::update() {
    const History& history = info.history;
    history_graph_refresh(memoryGraph, static_cast<double>(info.memory.total));
    history_graph_refresh(swapGraph);
    history_graph_refresh(networkGraph);
    set_text(memoryFigures, graph_description(series_stats(history.series(HistoryFigure::MemoryUsed)), GraphUnit::Bytes));
    set_text(swapFigures, graph_description(series_stats(history.series(HistoryFigure::SwapUsed)), GraphUnit::Bytes));
    const std::string up =
        graph_description(series_stats(history.series(HistoryFigure::NetworkUp)), GraphUnit::BytesPerSecond);
    const std::string down =
        graph_description(series_stats(history.series(HistoryFigure::NetworkDown)), GraphUnit::BytesPerSecond);
    set_text(uploadFigures, L10n::tr("history.up", up.c_str()));
    set_text(downloadFigures, L10n::tr("history.down", down.c_str()));
    const bool dark = active_dark();
    set_swatch(uploadKey, graph_colour(dark));
    set_swatch(downloadKey, graph_second_colour(dark));
}
