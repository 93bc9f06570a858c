#include "ui/CPUView.h"

#include <cstdio>
#include <vector>

#include "i18n/L10n.h"
#include "metrics/SystemInfo.h"
#include "draw/BarDrawing.h"
#include "ui/HistoryGraph.h"
#include "ui/Page.h"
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

void add_bar_row(GtkWidget* box, const CoreUsage& core, int number, const BarLayout& layout) {
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, layout.rowSpacing);
    const TextStyle small = figure_style(layout.fontSize);

    // The columns are as wide as their longest text in the row's own font, which follows the desktop's.
    char text[16];
    std::snprintf(text, sizeof text, "%d", number);
    GtkWidget* index = styled_label(text, small);
    gtk_label_set_width_chars(GTK_LABEL(index), 3);
    gtk_label_set_xalign(GTK_LABEL(index), 1.0);
    gtk_box_pack_start(GTK_BOX(row), index, FALSE, FALSE, 0);

    GtkWidget* area = gtk_drawing_area_new();
    gtk_widget_set_hexpand(area, TRUE);
    // As thin as the layout says in a row as high as its text.
    gtk_widget_set_valign(area, GTK_ALIGN_CENTER);
    gtk_widget_set_margin_start(area, 4);
    gtk_widget_set_size_request(area, 80, layout.barHeight);
    g_object_set_data_full(G_OBJECT(area), "bar_data", new BarData{core.usage, core.isLogical},
                           [](gpointer p) { delete static_cast<BarData*>(p); });
    g_signal_connect(area, "draw", G_CALLBACK(CPUView::drawBar), nullptr);
    gtk_box_pack_start(GTK_BOX(row), area, TRUE, TRUE, 0);

    std::snprintf(text, sizeof text, "%d%%", static_cast<int>(core.usage));
    GtkWidget* percent = styled_label(text, small);
    gtk_label_set_width_chars(GTK_LABEL(percent), 4);
    gtk_label_set_xalign(GTK_LABEL(percent), 1.0);
    gtk_box_pack_end(GTK_BOX(row), percent, FALSE, FALSE, 0);

    gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 0);
}

}  // namespace

BarLayout bar_layout(std::size_t coreCount) {
    // Up to 16 CPUs at the interface font's own size; more rows in smaller text, so that the page still fits
    // a 1280x800 screen.
    if (coreCount >= 96) return {5, 2, 0};
    if (coreCount >= 48) return {6, 3, 0};
    if (coreCount >= 32) return {7, 3, 0};
    if (coreCount > 16) return {8, 4, 1};
    return {10, 6, 2};
}

std::string temperature_colour(double celsius, bool dark) {
    return colour_text(text_tone(temperature_tone(celsius), dark));
}

std::string temperature_markup(double celsius, bool dark) {
    char markup[128];
    std::snprintf(markup, sizeof markup, "<span foreground=\"%s\">\U0001F321\uFE0F %.0f °C</span>",
                  temperature_colour(celsius, dark).c_str(), celsius);
    return markup;
}

CPUView::CPUView(SystemInfo& info) : info(info) {
    GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_widget_set_margin_start(page, 8);
    gtk_widget_set_margin_end(page, 8);
    gtk_widget_set_margin_top(page, 4);
    gtk_widget_set_margin_bottom(page, 4);

    // The model name and the CPU count stand apart, whichever side each of them starts from.
    GtkWidget* top = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    modelLabel = styled_label("", {10, 500});
    gtk_label_set_xalign(GTK_LABEL(modelLabel), 0);
    gtk_label_set_ellipsize(GTK_LABEL(modelLabel), PANGO_ELLIPSIZE_END);
    gtk_label_set_max_width_chars(GTK_LABEL(modelLabel), 1);
    gtk_widget_set_size_request(modelLabel, 1, -1);
    gtk_widget_set_hexpand(modelLabel, TRUE);
    gtk_box_pack_start(GTK_BOX(top), modelLabel, TRUE, TRUE, 0);
    coresLabel = styled_label("", figure_style());
    gtk_box_pack_end(GTK_BOX(top), coresLabel, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(page), top, FALSE, FALSE, 0);

    GtkWidget* figures = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    const TextStyle figureStyle = figure_style(0, 500);
    tempLabel = gtk_label_new(nullptr);
    gtk_label_set_use_markup(GTK_LABEL(tempLabel), TRUE);
    apply_text_style(tempLabel, figureStyle);
    gtk_label_set_xalign(GTK_LABEL(tempLabel), 0);
    gtk_box_pack_start(GTK_BOX(figures), tempLabel, TRUE, TRUE, 0);
    usageLabel = styled_label("", figureStyle);
    gtk_label_set_xalign(GTK_LABEL(usageLabel), 1.0);
    gtk_box_pack_end(GTK_BOX(figures), usageLabel, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(page), figures, FALSE, FALSE, 0);

    totalGraph = history_graph_new(info.history, info.history.seriesOf(HistoryFigure::CpuTotal), GraphUnit::Percent,
                                   L10n::tr("history.cpu"), 48);
    gtk_box_pack_start(GTK_BOX(page), totalGraph, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(page), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 2);
    barsBox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    gtk_box_pack_start(GTK_BOX(page), barsBox, FALSE, FALSE, 0);
    // As high as its rows, up to what the screen allows: a machine of many CPUs scrolls.
    root = page_scroller(page, scaled(page_info(Page::cpu).width - 16));
    gtk_widget_show_all(root);
}

void CPUView::update() {
    set_text_in_own_direction(modelLabel, info.cpuService.modelName);
    keep_at_page_start(modelLabel);
    gtk_label_set_text(GTK_LABEL(coresLabel), L10n::tr("cores.suffix", info.cpuService.coreCount).c_str());
    if (info.cpuTemperature) {
        gtk_label_set_markup(GTK_LABEL(tempLabel), temperature_markup(*info.cpuTemperature, active_dark()).c_str());
        gtk_widget_show(tempLabel);
    } else {
        gtk_widget_hide(tempLabel);
    }
    char usage[64];
    std::snprintf(usage, sizeof usage, "CPU: %.1f%%", info.cpuUsage);
    // "CPU: 6.8%" reads the same in every language: its own direction keeps the figure after the word.
    set_text_in_own_direction(usageLabel, usage);
    history_graph_refresh(totalGraph);
    rebuildBars();
}

void CPUView::rebuildBars() {
    destroy_children(barsBox);
    std::vector<const CoreUsage*> physical;
    std::vector<const CoreUsage*> logical;
    for (const CoreUsage& core : info.cores) (core.isLogical ? logical : physical).push_back(&core);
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
        number = 1;
        for (const CoreUsage* core : logical) add_bar_row(barsBox, *core, number++, layout);
    }
    gtk_widget_show_all(barsBox);
    // More or fewer rows make the page higher or lower now, with this tick's figures.
    keep_page_height(root);
}

gboolean CPUView::drawBar(GtkWidget* area, cairo_t* cr, gpointer) {
    const auto* data = static_cast<const BarData*>(g_object_get_data(G_OBJECT(area), "bar_data"));
    if (!data) return FALSE;
    const int width = gtk_widget_get_allocated_width(area);
    // A bar fills from the start of the line, as the page is read: from the right in a right-to-left page.
    if (gtk_widget_get_direction(area) == GTK_TEXT_DIR_RTL) {
        cairo_translate(cr, width, 0);
        cairo_scale(cr, -1, 1);
    }
    paint_cpu_bar(cr, width, gtk_widget_get_allocated_height(area), data->usage,
                  bar_tone(cpu_bar_tone(data->usage, data->isLogical != 0), active_dark()));
    return TRUE;
}
