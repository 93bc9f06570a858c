/*
 * Shows the CPU figures held in a SystemInfo. The constructor builds the fixed widgets once;
 * update() then copies the current figures into the labels, refreshes the graph and has
 * rebuildBars() replace the per-CPU rows. Each row's drawing area carries its own BarData, which
 * drawBar reads when GTK later asks for a repaint, so painting never goes back to info.cores. The
 * SystemInfo is held by reference and must outlive the view.
 */
#include "ui/CPUView.h"

#include <cstdio>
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
struct BarData {
    double usage;   // percent
    int isLogical;  // non-zero for a hyper-threading sibling
};

// Section headers: cyan for physical cores, green for logical ones, as their bars.
void add_section_header(GtkWidget* box, const std::string& text, bool green) {
    const TextStyle style =
        toned({9, 500}, green ? TextTone::siblingsHeading : TextTone::coresHeading, active_dark());
    GtkWidget* label = styled_label(text, style);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
}

// Lays out one row: a right-aligned number, a bar that takes the spare width, and a right-aligned
// percentage. The rowSpacing value is the gap between these three columns; the gap between rows
// comes from barsBox.
void add_bar_row(GtkWidget* box, const CoreUsage& core, int number, const BarLayout& layout) {
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, layout.rowSpacing);
    gtk_widget_set_size_request(row, -1, layout.rowHeight);
    const TextStyle small{layout.fontSize, 0, "monospace"};

    char text[16];
    std::snprintf(text, sizeof text, "%3d", number);
    GtkWidget* index = styled_label(text, small);
    // Only the text columns go through scaled(); row and bar heights are used as given.
    gtk_widget_set_size_request(index, scaled(layout.indexWidth), -1);
    gtk_label_set_xalign(GTK_LABEL(index), 1.0);
    gtk_box_pack_start(GTK_BOX(row), index, FALSE, FALSE, 0);

    GtkWidget* area = gtk_drawing_area_new();
    gtk_widget_set_hexpand(area, TRUE);
    gtk_widget_set_margin_start(area, 4);
    gtk_widget_set_size_request(area, 80, layout.barHeight);
    // The area owns this copy: GObject runs the deleter when the area is finalised or the key is
    // set again. Copying matters because a draw can come long after this call.
    g_object_set_data_full(G_OBJECT(area), "bar_data", new BarData{core.usage, core.isLogical},
                           [](gpointer p) { delete static_cast<BarData*>(p); });
    g_signal_connect(area, "draw", G_CALLBACK(CPUView::drawBar), nullptr);
    gtk_box_pack_start(GTK_BOX(row), area, TRUE, TRUE, 0);

    // The cast drops the fraction, so 99.9 reads "99%", while the bar is painted from the full
    // value.
    std::snprintf(text, sizeof text, "%d%%", static_cast<int>(core.usage));
    GtkWidget* percent = styled_label(text, small);
    gtk_widget_set_size_request(percent, scaled(35), -1);
    gtk_label_set_xalign(GTK_LABEL(percent), 1.0);
    gtk_box_pack_end(GTK_BOX(row), percent, FALSE, FALSE, 0);

    gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 0);
}

}  // namespace

// Thresholds are tested from the largest down, so the first match wins: 64 CPUs fail the test for
// 96, pass the one for 48 and get a 6 pt font with 5 px rows. The last two layouts differ only in
// the column gap.
BarLayout bar_layout(std::size_t coreCount) {
    if (coreCount >= 96) return {5, 4, 2, 20, 0};
    if (coreCount >= 48) return {6, 5, 3, 20, 0};
    if (coreCount >= 32) return {7, 6, 3, 18, 0};
    return {7, 6, 3, 18, 1};
}

std::string temperature_colour(double celsius, bool dark) {
    return colour_text(text_tone(temperature_tone(celsius), dark));
}

// The colour is chosen from the unrounded value and the text is rounded: 80.4 reads "80 °C" but
// already counts as above 80. If the text outgrew the buffer, snprintf would cut off the closing
// tag and the markup would no longer parse, so keep room when extending it.
std::string temperature_markup(double celsius, bool dark) {
    char markup[128];
    std::snprintf(markup, sizeof markup, "<span foreground=\"%s\">\U0001F321\uFE0F %.0f °C</span>",
                  temperature_colour(celsius, dark).c_str(), celsius);
    return markup;
}

CPUView::CPUView(SystemInfo& info) : info(info), root(gtk_box_new(GTK_ORIENTATION_VERTICAL, 6)) {
    gtk_widget_set_margin_start(root, 8);
    gtk_widget_set_margin_end(root, 8);
    gtk_widget_set_margin_top(root, 4);

    GtkWidget* top = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    modelLabel = styled_label("", {10, 500});
    gtk_label_set_xalign(GTK_LABEL(modelLabel), 0);
    gtk_label_set_ellipsize(GTK_LABEL(modelLabel), PANGO_ELLIPSIZE_END);
    // Together with the ellipsis, the tiny width request and hexpand, this makes the label ask for
    // almost no width and then fill what is left beside the core count. A long model name is
    // shortened instead of widening the page.
    gtk_label_set_max_width_chars(GTK_LABEL(modelLabel), 1);
    gtk_widget_set_size_request(modelLabel, 1, -1);
    gtk_widget_set_hexpand(modelLabel, TRUE);
    gtk_box_pack_start(GTK_BOX(top), modelLabel, TRUE, TRUE, 0);
    coresLabel = styled_label("", {9, 0, "monospace"});
    gtk_box_pack_end(GTK_BOX(top), coresLabel, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(root), top, FALSE, FALSE, 0);

    GtkWidget* figures = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    const TextStyle figureStyle{10, 500, "monospace"};
    tempLabel = gtk_label_new(nullptr);
    gtk_label_set_use_markup(GTK_LABEL(tempLabel), TRUE);
    apply_text_style(tempLabel, figureStyle);
    gtk_label_set_xalign(GTK_LABEL(tempLabel), 0);
    gtk_box_pack_start(GTK_BOX(figures), tempLabel, TRUE, TRUE, 0);
    usageLabel = styled_label("", figureStyle);
    gtk_label_set_xalign(GTK_LABEL(usageLabel), 1.0);
    gtk_box_pack_end(GTK_BOX(figures), usageLabel, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(root), figures, FALSE, FALSE, 0);

    // The graph is tied to its history series here and kept for the life of the page; update()
    // only refreshes it.
    totalGraph = history_graph_new(info.history, info.history.seriesOf(HistoryFigure::CpuTotal), GraphUnit::Percent,
                                   L10n::tr("history.cpu"), 48);
    gtk_box_pack_start(GTK_BOX(root), totalGraph, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(root), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 2);
    barsBox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    gtk_box_pack_start(GTK_BOX(root), barsBox, FALSE, FALSE, 0);
    // This also shows the still empty temperature label; update() hides it when there is no
    // reading. Calling show_all on root later would bring it back until the next update().
    gtk_widget_show_all(root);
}

void CPUView::update() {
    set_text_in_own_direction(modelLabel, info.cpuService.modelName);
    gtk_label_set_text(GTK_LABEL(coresLabel), L10n::tr("cores.suffix", info.cpuService.coreCount).c_str());
    // The temperature may be absent, so it is tested before being dereferenced. Without a reading
    // the label is hidden and no stale figure stays on screen.
    if (info.cpuTemperature) {
        gtk_label_set_markup(GTK_LABEL(tempLabel), temperature_markup(*info.cpuTemperature, active_dark()).c_str());
        gtk_widget_show(tempLabel);
    } else {
        gtk_widget_hide(tempLabel);
    }
    char usage[64];
    std::snprintf(usage, sizeof usage, "CPU: %.1f%%", info.cpuUsage);
    gtk_label_set_text(GTK_LABEL(usageLabel), usage);
    history_graph_refresh(totalGraph);
    rebuildBars();
}

// Starts from an empty barsBox on each call; destroying the old areas also releases their BarData.
// Pointers to individual rows must therefore not be kept across updates.
void CPUView::rebuildBars() {
    destroy_children(barsBox);
    std::vector<const CoreUsage*> physical;
    std::vector<const CoreUsage*> logical;
    // The lists point into info.cores, so they are valid only while that vector is unchanged,
    // which holds within this call. Both keep the order of info.cores.
    for (const CoreUsage& core : info.cores) (core.isLogical ? logical : physical).push_back(&core);
    // Sized by the total, not per section, so both sections look alike: 16 physical and 16 logical
    // CPUs count as 32.
    const BarLayout layout = bar_layout(info.cores.size());

    if (logical.empty()) {
        add_section_header(barsBox, L10n::tr("cpu.cores", info.cpuService.coreCount), false);
        int number = 1;
        for (const CoreUsage& core : info.cores) add_bar_row(barsBox, core, number++, layout);
    } else {
        add_section_header(barsBox, L10n::tr("cpu.physical", static_cast<int>(physical.size())), false);
        int number = 1;
        for (const CoreUsage* core : physical) add_bar_row(barsBox, *core, number++, layout);
        gtk_box_pack_start(GTK_BOX(barsBox), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 1);
        add_section_header(barsBox, L10n::tr("cpu.logical", static_cast<int>(logical.size())), true);
        // Numbering starts again at 1, so a number is a position within its section, not an index
        // into info.cores.
        number = 1;
        for (const CoreUsage* core : logical) add_bar_row(barsBox, *core, number++, layout);
    }
    // The new rows start hidden although barsBox is already visible, so they must be shown after
    // each rebuild.
    gtk_widget_show_all(barsBox);
}

// The size and the tone are looked up at each draw, so a repaint follows the current width and
// theme without a rebuild. Returning TRUE stops further handling of the draw signal.
gboolean CPUView::drawBar(GtkWidget* area, cairo_t* cr, gpointer) {
    const auto* data = static_cast<const BarData*>(g_object_get_data(G_OBJECT(area), "bar_data"));
    if (!data) return FALSE;
    paint_cpu_bar(cr, gtk_widget_get_allocated_width(area), gtk_widget_get_allocated_height(area), data->usage,
                  bar_tone(cpu_bar_tone(data->usage, data->isLogical != 0), active_dark()));
    return TRUE;
}
