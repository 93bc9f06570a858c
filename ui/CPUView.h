#pragma once
// The popup's "cpu" page: model, CPU count, temperature, average usage and one
// graph of the total over the last ten minutes, then one small bar per CPU, split into physical cores and hyper-threading siblings.

#include <gtk/gtk.h>

#include <cstddef>
#include <string>

class SystemInfo;

/// Sizes of the per-CPU bar rows; smaller as the machine has more CPUs.
struct BarLayout {
    int fontSize;    // pt
    int rowHeight;   // px
    int barHeight;   // px
    int indexWidth;  // px, the CPU number column
    int rowSpacing;  // px
};

/// The bar row sizes for a machine with `coreCount` CPUs.
BarLayout bar_layout(std::size_t coreCount);
/// The temperature's traffic-light colour as "#RRGGBB": green below 50 °C, red above 80 °C, else orange,
/// in the theme's tones.
std::string temperature_colour(double celsius, bool dark);
/// The temperature label's markup: the rounded figure in its colour; holds only numbers and our colours.
std::string temperature_markup(double celsius, bool dark);

class CPUView {
public:
    /// Builds the page; the labels stay empty until the first update().
    explicit CPUView(SystemInfo& info);
    CPUView(const CPUView&) = delete;
    CPUView& operator=(const CPUView&) = delete;

    /// Refreshes every label from the snapshot and rebuilds the bars.
    void update();
    /// Replaces the contents of barsBox with one header per section and one row per CPU.
    void rebuildBars();
    /// Draw handler of a bar's drawing area; false when the area carries no "bar_data".
    static gboolean drawBar(GtkWidget* area, cairo_t* cr, gpointer unused);

private:
    SystemInfo& info;

public:
    GtkWidget* root = nullptr;

private:
    GtkWidget* modelLabel = nullptr;
    GtkWidget* coresLabel = nullptr;
    GtkWidget* tempLabel = nullptr;  // the page's one markup label
    GtkWidget* usageLabel = nullptr;
    GtkWidget* totalGraph = nullptr;  // the total of the last ten minutes, above the bars
    GtkWidget* barsBox = nullptr;
};
