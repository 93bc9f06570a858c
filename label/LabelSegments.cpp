#include "label/LabelSegments.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "label/ReadableColours.h"
#include "metrics/SystemInfo.h"
#include "settings/Settings.h"
#include "warnings/WarnedFigure.h"

namespace {

std::string percentText(int percent) {
    char text[16];
    std::snprintf(text, sizeof text, "%d%%", percent);
    return text;
}

// Truncated toward zero, so that 99.99 shows as 99; a figure that is not a number shows 0.
int truncatedPercent(double percent) {
    if (!std::isfinite(percent)) return 0;
    return static_cast<int>(std::clamp(percent, static_cast<double>(std::numeric_limits<int>::min()),
                                       static_cast<double>(std::numeric_limits<int>::max())));
}

// The selected GPU by exact name, else the first; a selected GPU that reports 0 shows the first one's figure.
int gpuPercent(const std::vector<GPUUsage>& gpus, const std::string& selected) {
    const GPUUsage* chosen = &gpus.front();
    if (!selected.empty())
        for (const GPUUsage& gpu : gpus)
            if (gpu.name == selected) {
                chosen = &gpu;
                break;
            }
    return chosen->utilization != 0 ? chosen->utilization : gpus.front().utilization;
}

// The colour a figure is drawn in. The defaults suit a dark panel and are made readable on the one given;
// a colour the user chose, odd values included, stays as chosen.
std::string label_colour(const Settings& settings, MenuBarItemType kind, const Rgb* panelBackground,
                         ReadableColours* remembered) {
    const std::string colour = settings.hexColor(kind);
    if (!panelBackground || settings.colors.count(itemTypeToString(kind))) return colour;
    if (remembered) return remembered->hex(colour, *panelBackground);
    return colour_text(readable_on(parse_colour(colour), *panelBackground));
}

// The figure a display shows that can warn; none for the others.
std::optional<WarnedFigure> warned_figure(MenuBarItemType kind) {
    switch (kind) {
    case MenuBarItemType::cpuPercent: return WarnedFigure::cpuPercent;
    case MenuBarItemType::temperature: return WarnedFigure::temperature;
    case MenuBarItemType::memoryFree: return WarnedFigure::memoryPercent;
    case MenuBarItemType::swapUsed: return WarnedFigure::swapPercent;
    default: return std::nullopt;
    }
}

// label_colour, or the warning colour while the display's figure is at or above its level. The warning
// colour is the program's own: it is always made readable on the panel, even over a colour the user chose.
std::string figure_colour(const Settings& settings, const SystemInfo& info, MenuBarItemType kind,
                          const Rgb* panelBackground, ReadableColours* remembered) {
    const std::optional<WarnedFigure> figure = warned_figure(kind);
    if (!figure || !at_warning_level(warned_value(*figure, info), settings.warningLevel(*figure)))
        return label_colour(settings, kind, panelBackground, remembered);
    const std::string colour(warningColour);
    if (!panelBackground) return colour;
    if (remembered) return remembered->hex(colour, *panelBackground);
    return colour_text(readable_on(parse_colour(colour), *panelBackground));
}

// The temperature is left out while it is below the level the user hides it under.
bool temperature_hidden(const Settings& settings, double celsius) {
    return settings.temperatureHideBelow && celsius < *settings.temperatureHideBelow;
}

// The newest `width` points of a ring, oldest first: one per pixel column of a graph. A ring that holds
// fewer (a slow tick) leaves the oldest columns empty, so that a column always stands for one tick.
std::vector<float> newest_points(const SeriesView& series, std::size_t width) {
    std::vector<float> points(width, std::numeric_limits<float>::quiet_NaN());
    const std::size_t shown = std::min(width, series.size());
    for (std::size_t i = 0; i < shown; ++i) points[width - shown + i] = series.at(series.size() - shown + i);
    return points;
}

double largest(const std::vector<float>& points, double floor) {
    double highest = floor;
    for (float p : points)
        if (!std::isnan(p) && p > highest) highest = p;
    return highest;
}

// Below this the network graph keeps its scale: an idle link's few packets would fill it otherwise.
constexpr double networkGraphFloor = 1024.0;  // bytes per second

// The points, scale and colour of a graph display.
void fill_graph(LabelSegment& segment, MenuBarItemType kind, const Settings& settings, const SystemInfo& info) {
    const auto width = static_cast<std::size_t>(settings.graphWidth);
    segment.value = graphMarker;
    switch (kind) {
    case MenuBarItemType::cpuGraph:
        segment.points = newest_points(info.history.series(HistoryFigure::CpuTotal), width);
        segment.maximum = 100.0;
        break;
    case MenuBarItemType::networkGraph:
        // Up and down on one scale, the larger of their recent highest, so that they compare.
        segment.points = newest_points(info.history.series(HistoryFigure::NetworkUp), width);
        segment.down = newest_points(info.history.series(HistoryFigure::NetworkDown), width);
        segment.maximum = std::max(largest(segment.points, networkGraphFloor), largest(segment.down, networkGraphFloor));
        break;
    default:  // memoryGraph
        segment.points = newest_points(info.history.series(HistoryFigure::MemoryUsed), width);
        segment.maximum = info.memory.total > 0 ? static_cast<double>(info.memory.total) : largest(segment.points, 1.0);
        break;
    }
}

bool enabled(const Settings& settings, MenuBarItemType kind) {
    for (MenuBarItemType k : settings.enabledItems())
        if (k == kind) return true;
    return false;
}

// The CPU's graph in place of the bars where the user prefers it, in the graph's colour.
SquareFigures& with_cpu_graph(SquareFigures& figures, const Settings& settings, const SystemInfo& info,
                              const Rgb& background, ReadableColours* remembered) {
    if (!settings.squareCpuGraph || figures.cores.empty()) return figures;
    figures.cores.clear();
    figures.cpuGraph = newest_points(info.history.series(HistoryFigure::CpuTotal), CompactPicture::maxGraphPoints);
    figures.cpuGraphColor = label_colour(settings, MenuBarItemType::cpuGraph, &background, remembered);
    return figures;
}

}  // namespace

std::vector<LabelSegment> label_segments(const Settings& settings, const SystemInfo& info,
                                         const Rgb* panelBackground, ReadableColours* remembered) {
    std::vector<LabelSegment> segments;
    for (MenuBarItemType kind : settings.enabledItems()) {
        LabelSegment segment{"", "", figure_colour(settings, info, kind, panelBackground, remembered)};
        segment.kind = kind;
        switch (kind) {
        case MenuBarItemType::cpuPercent:
            segment.label = "CPU:";
            segment.value = percentText(truncatedPercent(info.cpuUsage));
            break;
        case MenuBarItemType::cpuBars:
            if (info.cores.empty()) continue;
            segment.value = cpuBarsMarker;
            segment.color.clear();
            break;
        case MenuBarItemType::temperature:
            if (!info.cpuTemperature || temperature_hidden(settings, *info.cpuTemperature)) continue;
            segment.value = TemperatureService::menuBarTemperatureString(*info.cpuTemperature);
            break;
        case MenuBarItemType::gpuPercent:
            if (info.gpus.empty()) continue;
            segment.label = "GPU:";
            segment.value = percentText(gpuPercent(info.gpus, settings.selectedGPU));
            break;
        case MenuBarItemType::networkSpeed:
            segment.label = "NET:";
            segment.value = "\u2191" + info.network.upFormatted() + " \u2193" + info.network.downFormatted();
            break;
        case MenuBarItemType::memoryFree:
            segment.label = "MEM:";
            segment.value = info.memory.memFormatted();
            break;
        case MenuBarItemType::swapUsed:
            segment.label = "SWP:";
            segment.value = info.memory.swapShort();
            break;
        case MenuBarItemType::diskSpeed:
            segment.label = "DISK:";
            segment.value = "R" + info.disk.readFormatted() + " W" + info.disk.writeFormatted();
            break;
        case MenuBarItemType::cpuGraph:
        case MenuBarItemType::networkGraph:
        case MenuBarItemType::memoryGraph: fill_graph(segment, kind, settings, info); break;
        default: continue;
        }
        segments.push_back(std::move(segment));
    }
    return segments;
}

SquareFigures square_figures(const Settings& settings, const SystemInfo& info, bool textShown,
                             const Rgb& background, ReadableColours* remembered) {
    SquareFigures figures;
    if (enabled(settings, MenuBarItemType::cpuBars)) figures.cores = info.cores;
    if (enabled(settings, MenuBarItemType::memoryFree) && info.memory.total > 0) {
        const double total = static_cast<double>(info.memory.total);
        const double available = std::min(static_cast<double>(info.memory.available), total);
        figures.memoryFraction = (total - available) / total;
        figures.memoryColor = figure_colour(settings, info, MenuBarItemType::memoryFree, &background, remembered);
    }
    // The headline: beside text that carries the figures, only when the picture would be empty otherwise.
    const bool pictureEmpty = figures.cores.empty() && !figures.memoryFraction;
    if (textShown && !pictureEmpty) return with_cpu_graph(figures, settings, info, background, remembered);
    if (enabled(settings, MenuBarItemType::cpuPercent)) {
        figures.digits = std::to_string(truncatedPercent(info.cpuUsage));
        figures.digitsColor = figure_colour(settings, info, MenuBarItemType::cpuPercent, &background, remembered);
    } else if (enabled(settings, MenuBarItemType::gpuPercent) && !info.gpus.empty()) {
        figures.digits = std::to_string(gpuPercent(info.gpus, settings.selectedGPU));
        figures.digitsColor = label_colour(settings, MenuBarItemType::gpuPercent, &background, remembered);
    } else if (enabled(settings, MenuBarItemType::temperature) && info.cpuTemperature &&
               !temperature_hidden(settings, *info.cpuTemperature)) {
        figures.digits = std::to_string(truncatedPercent(*info.cpuTemperature)) + "\u00B0";
        figures.digitsColor = figure_colour(settings, info, MenuBarItemType::temperature, &background, remembered);
    } else if (pictureEmpty) {
        figures.cores = info.cores;  // network or swap alone: the bars still make the item recognisable
    }
    return with_cpu_graph(figures, settings, info, background, remembered);
}
