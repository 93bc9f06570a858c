/*
 * Shows usage per GPU, or a single line of text when there is nothing to show. The constructor
 * builds the title, one history graph per detected GPU and an empty details box; update() switches
 * between the two states, refreshes the graphs in place and recreates the bars and process rows.
 * Two lists are in play: gpuService.gpuList says what was detected and decides the graphs, while
 * info.gpus holds the current readings and fills the title and details. The SystemInfo must
 * outlive the view.
 */
#include "ui/GPUView.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "i18n/L10n.h"
#include "metrics/SystemInfo.h"
#include "draw/BarDrawing.h"
#include "ui/HistoryGraph.h"
#include "ui/Palette.h"
#include "ui/Tones.h"
#include "ui/ViewHelpers.h"

namespace {

// What a bar's drawing area needs to draw itself; freed with the area.
struct UtilBarData {
    // The colour is stored already resolved for the theme, so a bar keeps it until update() builds
    // a new one.
    int value;  // percent
    double red;
    double green;
    double blue;
};

// Upper limit of process rows per GPU. The first entries are taken in the order given, with no
// sorting here, so that order decides which ones are seen.
constexpr std::size_t kMaxProcesses = 5;

// Lays out name, bar and percentage. The name and percentage columns request the same minimum
// widths in each row, so the bars line up under each other as long as the texts fit.
void add_bar_row(GtkWidget* box, const std::string& name, int value, const Rgb& colour) {
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_widget_set_size_request(row, -1, 18);
    const TextStyle style{9, 0, "monospace"};

    GtkWidget* nameLabel = styled_label(name, style);
    gtk_widget_set_size_request(nameLabel, scaled(70), -1);
    gtk_label_set_xalign(GTK_LABEL(nameLabel), 0);
    gtk_box_pack_start(GTK_BOX(row), nameLabel, FALSE, FALSE, 0);

    GtkWidget* area = gtk_drawing_area_new();
    gtk_widget_set_hexpand(area, TRUE);
    gtk_widget_set_size_request(area, -1, 14);
    // The area owns this data and frees it through the deleter, so destroying the row is all the
    // cleanup needed.
    g_object_set_data_full(G_OBJECT(area), "ubar", new UtilBarData{value, colour.red, colour.green, colour.blue},
                           [](gpointer p) { delete static_cast<UtilBarData*>(p); });
    g_signal_connect(area, "draw", G_CALLBACK(GPUView::drawUtilBar), nullptr);
    gtk_box_pack_start(GTK_BOX(row), area, TRUE, TRUE, 0);

    char text[16];
    std::snprintf(text, sizeof text, "%d%%", value);
    GtkWidget* percent = styled_label(text, style);
    gtk_widget_set_size_request(percent, scaled(35), -1);
    gtk_label_set_xalign(GTK_LABEL(percent), 1.0);
    gtk_box_pack_end(GTK_BOX(row), percent, FALSE, FALSE, 0);

    gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 0);
}

// The name takes the spare width and is ellipsized, so a long one gives way to the memory figure
// at the right edge.
void add_process_row(GtkWidget* box, const GPUProcessUsage& process) {
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_widget_set_size_request(row, -1, 14);
    const TextStyle style{8, 0, "monospace"};
    GtkWidget* name = styled_label("", style);
    set_text_in_own_direction(name, process.name);
    gtk_label_set_xalign(GTK_LABEL(name), 0);
    gtk_label_set_ellipsize(GTK_LABEL(name), PANGO_ELLIPSIZE_END);
    gtk_widget_set_hexpand(name, TRUE);
    gtk_box_pack_start(GTK_BOX(row), name, TRUE, TRUE, 0);
    char text[32];
    // The cast makes the argument match %lu whatever integer type the field has; 512 MiB reads
    // "512M".
    std::snprintf(text, sizeof text, "%luM", static_cast<unsigned long>(process.memoryMiB));
    gtk_box_pack_end(GTK_BOX(row), styled_label(text, style), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 0);
}

}  // namespace

GPUView::GPUView(SystemInfo& info) : info(info), root(gtk_box_new(GTK_ORIENTATION_VERTICAL, 6)) {
    gtk_widget_set_margin_start(root, 8);
    gtk_widget_set_margin_end(root, 8);
    gtk_widget_set_margin_top(root, 4);

    titleLabel = styled_label("", {10, 500});
    gtk_label_set_xalign(GTK_LABEL(titleLabel), 0);
    gtk_label_set_ellipsize(GTK_LABEL(titleLabel), PANGO_ELLIPSIZE_END);
    // As with the ellipsis and the 1 px request, this keeps a long title, such as several joined
    // GPU names, from widening the page.
    gtk_label_set_max_width_chars(GTK_LABEL(titleLabel), 1);
    gtk_widget_set_size_request(titleLabel, 1, -1);
    gtk_box_pack_start(GTK_BOX(root), titleLabel, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(root), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 2);
    // The GPU list is fixed for the run, so the graphs are built once and kept: a tooltip under the
    // pointer survives the refresh that rebuilds the bars below.
    graphsBox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    const std::vector<GPUInfo>& detected = info.gpuService.gpuList;
    // The index i also counts skipped placeholders, because gpuSeries takes the position in
    // gpuList. Numbering only the graphs actually made would pair a GPU with another one's series.
    for (std::size_t i = 0; i < detected.size(); ++i) {
        if (detected[i].vendor == GPUVendor::None) continue;
        gtk_box_pack_start(GTK_BOX(graphsBox),
                           history_graph_new(info.history, info.history.gpuSeries(i), GraphUnit::Percent,
                                             L10n::tr("history.gpu", detected[i].name.c_str()), 40),
                           FALSE, FALSE, 0);
    }
    gtk_box_pack_start(GTK_BOX(root), graphsBox, FALSE, FALSE, 0);
    detailsBox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_box_pack_start(GTK_BOX(root), detailsBox, FALSE, FALSE, 0);
    GtkWidget* notAvailable = styled_label(L10n::tr("gpu.not.available"), {10});
    gtk_box_pack_start(GTK_BOX(root), notAvailable, FALSE, FALSE, 4);
    // The label has no member of its own; update() finds it under this key. No deleter is given
    // because the label belongs to root as its child.
    g_object_set_data(G_OBJECT(root), "na_label", notAvailable);
    // Shows both states at once, the message as well as the boxes; the first update() hides what
    // does not apply.
    gtk_widget_show_all(root);
}

void GPUView::update() {
    auto* notAvailable = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(root), "na_label"));
    // Without a GPU the service lists one placeholder of no vendor: a line of text, no 0 % bar.
    const std::vector<GPUInfo>& detected = info.gpuService.gpuList;
    // Two cases lead to the message: a lone placeholder gives "gpu.none", while an empty info.gpus
    // with a real GPU detected gives "gpu.not.available".
    const bool noGpu = detected.size() == 1 && detected.front().vendor == GPUVendor::None;
    if (info.gpus.empty() || noGpu) {
        const std::string text = L10n::tr(noGpu ? "gpu.none" : "gpu.not.available");
        // Setting a label's text makes GTK lay it out again, so an unchanged message is left
        // alone.
        if (text != gtk_label_get_text(GTK_LABEL(notAvailable)))
            gtk_label_set_text(GTK_LABEL(notAvailable), text.c_str());
        gtk_widget_show(notAvailable);
        // The boxes are hidden, not emptied, so the graphs survive a spell without readings and
        // come back with the next successful update.
        gtk_widget_hide(detailsBox);
        gtk_widget_hide(graphsBox);
        gtk_label_set_text(GTK_LABEL(titleLabel), "");
        return;
    }
    gtk_widget_hide(notAvailable);
    gtk_widget_show(detailsBox);
    gtk_widget_show(graphsBox);
    // The returned list must be freed, but the widgets in it still belong to graphsBox. Each child
    // is handed to history_graph_refresh, so nothing but history graphs may be packed into this
    // box.
    GList* graphs = gtk_container_get_children(GTK_CONTAINER(graphsBox));
    for (GList* g = graphs; g; g = g->next) history_graph_refresh(GTK_WIDGET(g->data));
    g_list_free(graphs);

    std::string title;
    for (std::size_t i = 0; i < info.gpus.size(); ++i) {
        // The separator goes before each name but the first, so two GPUs read "A | B" and a single
        // one has no separator.
        if (i > 0) title += " | ";
        title += info.gpus[i].name;
    }
    set_text_in_own_direction(titleLabel, title);

    // Which rows exist depends on the readings, so they are recreated each time instead of
    // updated. The graphs sit in their own box and are not touched.
    destroy_children(detailsBox);
    const bool several = info.gpus.size() > 1;
    const bool dark = active_dark();
    for (std::size_t i = 0; i < info.gpus.size(); ++i) {
        const GPUUsage& gpu = info.gpus[i];
        // With a single GPU the title already names it, so headers appear only where sections must
        // be told apart.
        if (several) {
            GtkWidget* header = styled_label("", toned({9, 600}, TextTone::memory, dark));
            set_text_in_own_direction(header, gpu.name);
            gtk_label_set_xalign(GTK_LABEL(header), 0);
            gtk_label_set_ellipsize(GTK_LABEL(header), PANGO_ELLIPSIZE_END);
            gtk_box_pack_start(GTK_BOX(detailsBox), header, FALSE, FALSE, 0);
        }
        add_bar_row(detailsBox, "GPU", gpu.utilization, bar_tone(BarTone::cyan, dark));
        // The GPU bar is drawn even at 0 %, but the memory and video bars are left out at 0, so an
        // idle GPU may show a single row.
        if (gpu.memoryUtilization > 0)
            add_bar_row(detailsBox, L10n::tr("gpu.memory"), gpu.memoryUtilization, bar_tone(BarTone::blue, dark));
        if (gpu.encoderUtilization > 0) add_bar_row(detailsBox, "Video", gpu.encoderUtilization, bar_tone(BarTone::purple, dark));
        if (!gpu.processes.empty()) {
            gtk_box_pack_start(GTK_BOX(detailsBox), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 2);
            GtkWidget* heading = styled_label(L10n::tr("gpu.processes"), {9, 500});
            gtk_label_set_xalign(GTK_LABEL(heading), 0);
            gtk_box_pack_start(GTK_BOX(detailsBox), heading, FALSE, FALSE, 0);
            for (std::size_t p = 0; p < gpu.processes.size() && p < kMaxProcesses; ++p)
                add_process_row(detailsBox, gpu.processes[p]);
        }
        // Separates neighbours only: with two GPUs the line follows the first and none trails the
        // last.
        if (i + 1 < info.gpus.size())
            gtk_box_pack_start(GTK_BOX(detailsBox), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 4);
    }
    // Needed for the new rows, which start hidden. It must stay limited to detailsBox: on root it
    // would also reveal the message hidden above.
    gtk_widget_show_all(detailsBox);
}

// Paints from the data attached to the area, at its current allocated size, so it depends on
// neither the view nor the SystemInfo. An area without "ubar" is left unpainted, and FALSE lets
// other handlers run.
gboolean GPUView::drawUtilBar(GtkWidget* area, cairo_t* cr, gpointer) {
    const auto* data = static_cast<const UtilBarData*>(g_object_get_data(G_OBJECT(area), "ubar"));
    if (!data) return FALSE;
    paint_util_bar(cr, gtk_widget_get_allocated_width(area), gtk_widget_get_allocated_height(area), data->value,
                   {data->red, data->green, data->blue});
    return TRUE;
}
