#pragma once
// A page's graph of one figure over the last ten minutes: a drawing area that
// reads its ring of the sampler's History when it draws, says its current,
// highest and average figure to screen readers, and shows the figure and the
// time of the point under the pointer as its tooltip.

#include <gtk/gtk.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "draw/Colour.h"
#include "metrics/History.h"

/// The unit a graph's figures are in, which also sets its scale.
enum class GraphUnit {
    Percent,         // 0–100 %
    Bytes,           // 0 to the graph's fixed maximum (memory: the total), or the recent maximum
    BytesPerSecond,  // on the recent maximum
};

/// The text of one figure: "42%", "3.5G", "1.0K/s".
std::string graph_figure_text(double value, GraphUnit unit);
/// What a screen reader hears after the graph's name: "now 42%, highest 80%, average 31%"; "no figures yet".
std::string graph_description(const SeriesStats& stats, GraphUnit unit);
/// The tooltip of point `slot` (0 = oldest) of a series: "42% at 14:03:20", or "not measured at 14:03:18";
/// "no figures yet" before the first tick.
std::string graph_tooltip(const History& history, const SeriesView& series, std::size_t slot, GraphUnit unit);

/// The graph's line colour, with at least 3:1 contrast against the page in either theme.
Rgb graph_colour(bool dark);
/// The second series' colour (download, disk write), as readable and told apart from graph_colour.
Rgb graph_second_colour(bool dark);

/// A new graph of `series`, `height` pixels high, named `name` for screen readers. `maximum` fixes the scale of
/// a Bytes graph (0: its recent maximum). The history must outlive the widget.
GtkWidget* history_graph_new(const History& history, std::size_t series, GraphUnit unit, const std::string& name,
                             int height, double maximum = 0);
/// A new graph of the network: upload above the middle, download below it, on their common recent maximum.
GtkWidget* network_graph_new(const History& history, const std::string& name, int height);
/// The network graph's description: "Upload: now 1.0K/s, …; Download: now 20K/s, …".
std::string network_description(const History& history);
/// A new graph of the disks: read above the middle, write below it, on their common recent maximum.
GtkWidget* disk_graph_new(const History& history, const std::string& name, int height);
/// The disk graph's description: "Read: now 1.0M/s, …; Write: now 20K/s, …".
std::string disk_description(const History& history);
/// Redraws the graph and brings its description up to date with the newest tick; a fixed scale may change.
void history_graph_refresh(GtkWidget* graph, double maximum = 0);
