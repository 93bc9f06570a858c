#include "ui/MemoryNetworkView.h"

#include <algorithm>
#include <string>

#include "draw/Colour.h"
#include "i18n/L10n.h"
#include "metrics/SystemInfo.h"
#include "ui/HistoryGraph.h"
#include "ui/Page.h"
#include "ui/Palette.h"
#include "ui/ViewHelpers.h"

namespace {

constexpr int kGraphHeight = 52;
// The most the page asks of the screen's height: with the popup's header it fits a 1280×800 screen under its
// panel. Higher (many disks, a large font), it scrolls, as the settings page does.
constexpr int kMostHeight = 640;

// The popup opens a page of no fixed height at the page's smallest height, which a scrolled window would
// make a sliver: its smallest is kept at its content's height for the width it has, up to kMostHeight.
void keep_content_height(GtkWidget* scrolled, int width) {
    int minimum = 0, natural = 0;
    gtk_widget_get_preferred_height_for_width(gtk_bin_get_child(GTK_BIN(scrolled)), width, &minimum, &natural);
    const int wanted = std::min(natural, scaled(kMostHeight));
    // Only a change asks for a new layout, so the allocation that follows it settles here.
    if (wanted != gtk_scrolled_window_get_min_content_height(GTK_SCROLLED_WINDOW(scrolled)))
        gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(scrolled), wanted);
}

void on_allocated(GtkWidget* scrolled, GdkRectangle* allocation, gpointer) {
    keep_content_height(scrolled, allocation->width);
}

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

MemoryNetworkView::MemoryNetworkView(SystemInfo& info) : info(info), root(gtk_scrolled_window_new(nullptr, nullptr)) {
    // As high as the page is, up to kMostHeight; only then a scroll bar.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(root), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(root), TRUE);
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(root), scaled(kMostHeight));
    GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    gtk_widget_set_margin_start(page, 8);
    gtk_widget_set_margin_end(page, 8);
    gtk_widget_set_margin_top(page, 4);
    gtk_widget_set_margin_bottom(page, 4);
    gtk_container_add(GTK_CONTAINER(root), page);
    const History& history = info.history;

    const std::string memoryName = L10n::tr("history.memory");
    memoryGraph = add_graph(page, memoryName,
                            history_graph_new(history, history.seriesOf(HistoryFigure::MemoryUsed), GraphUnit::Bytes,
                                              memoryName, kGraphHeight, static_cast<double>(info.memory.total)));
    memoryFigures = add(page, figures_label());
    add(page, gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), 2);

    const std::string swapName = L10n::tr("history.swap");
    swapGraph = add_graph(page, swapName,
                          history_graph_new(history, history.seriesOf(HistoryFigure::SwapUsed), GraphUnit::Bytes,
                                            swapName, kGraphHeight));
    swapFigures = add(page, figures_label());
    add(page, gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), 2);

    const std::string networkName = L10n::tr("history.network");
    networkGraph = add_graph(page, networkName, network_graph_new(history, networkName, kGraphHeight));
    uploadKey = swatch();
    uploadFigures = figures_label();
    keyed_row(page, uploadKey, uploadFigures);
    downloadKey = swatch();
    downloadFigures = figures_label();
    keyed_row(page, downloadKey, downloadFigures);
    add(page, gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), 2);

    const std::string diskName = L10n::tr("history.disk");
    diskGraph = add_graph(page, diskName, disk_graph_new(history, diskName, kGraphHeight));
    readKey = swatch();
    readFigures = figures_label();
    keyed_row(page, readKey, readFigures);
    writeKey = swatch();
    writeFigures = figures_label();
    keyed_row(page, writeKey, writeFigures);
    diskList = add(page, gtk_box_new(GTK_ORIENTATION_VERTICAL, 0), 2);
    gtk_widget_show_all(root);
    // A first guess, the popup's width less the list of pages beside the page, so that it does not open short
    // and grow; set right once the page has its width.
    keep_content_height(root, scaled(page_info(Page::memoryNetwork).width - 80));
    g_signal_connect(root, "size-allocate", G_CALLBACK(on_allocated), nullptr);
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
    history_graph_refresh(diskGraph);
    const std::string read =
        graph_description(series_stats(history.series(HistoryFigure::DiskRead)), GraphUnit::BytesPerSecond);
    const std::string write =
        graph_description(series_stats(history.series(HistoryFigure::DiskWrite)), GraphUnit::BytesPerSecond);
    set_text(readFigures, L10n::tr("history.read", read.c_str()));
    set_text(writeFigures, L10n::tr("history.write", write.c_str()));
    updateDiskRows();
    // A row that came or a figures line that now wraps makes the page higher: said now, so that the popup
    // grows with this tick's texts rather than after the next one.
    if (gtk_widget_get_allocated_width(root) > 1) keep_content_height(root, gtk_widget_get_allocated_width(root));
    const bool dark = active_dark();
    set_swatch(uploadKey, graph_colour(dark));
    set_swatch(downloadKey, graph_second_colour(dark));
    set_swatch(readKey, graph_colour(dark));
    set_swatch(writeKey, graph_second_colour(dark));
}

void MemoryNetworkView::updateDiskRows() {
    const std::vector<DiskService::Disk>& disks = info.diskService.disks();
    // A disk that went (a USB stick pulled out) takes only its own row along.
    std::erase_if(diskRows, [&](const DiskRow& row) {
        const bool present = std::any_of(disks.begin(), disks.end(),
                                         [&](const DiskService::Disk& disk) { return disk.name == row.name; });
        if (!present) gtk_widget_destroy(row.label);
        return !present;
    });
    for (std::size_t i = 0; i < disks.size(); ++i) {
        const DiskService::Disk& disk = disks[i];
        auto found = std::find_if(diskRows.begin(), diskRows.end(),
                                  [&](const DiskRow& row) { return row.name == disk.name; });
        if (found == diskRows.end()) {
            GtkWidget* label = figures_label();
            gtk_box_pack_start(GTK_BOX(diskList), label, FALSE, FALSE, 0);
            gtk_widget_show(label);
            diskRows.push_back({disk.name, label});
            found = diskRows.end() - 1;
        }
        // In the order the kernel lists them, which a new disk may have come into the middle of: the row
        // moves to its place and those after it move down one, in the box as in diskRows, which stay alike.
        const auto place = diskRows.begin() + static_cast<std::ptrdiff_t>(i);
        if (found != place) {
            gtk_box_reorder_child(GTK_BOX(diskList), found->label, static_cast<int>(i));
            std::rotate(place, found, found + 1);
        }
        set_text(diskRows[i].label,
                 L10n::tr("history.disk.row", disk.name.c_str(),
                          graph_figure_text(disk.rates.read, GraphUnit::BytesPerSecond).c_str(),
                          graph_figure_text(disk.rates.write, GraphUnit::BytesPerSecond).c_str()));
    }
}
