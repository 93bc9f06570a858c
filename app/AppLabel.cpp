// The panel label: one segment per enabled display, drawn into the indicator's picture.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "app/App.h"
#include "app/LabelRenderer.h"
#include "metrics/SystemInfo.h"
#include "settings/Settings.h"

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

// The renderer's state lives for the whole run, like the indicator it draws for.
LabelRenderer& renderer() {
    static LabelRenderer instance;
    return instance;
}

}  // namespace

std::vector<App::LabelSegment> label_segments(const Settings& settings, const SystemInfo& info) {
    std::vector<App::LabelSegment> segments;
    for (MenuBarItemType kind : settings.enabledItems()) {
        App::LabelSegment segment{"", "", settings.hexColor(kind)};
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
            if (!info.cpuTemperature) continue;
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
        default: continue;
        }
        segments.push_back(std::move(segment));
    }
    return segments;
}

std::vector<App::LabelSegment> App::buildSegments() { return label_segments(*settings, *systemInfo); }

void App::renderLabelIcon() {
    const std::vector<LabelSegment> segments = buildSegments();
    if (segments.empty()) {
        // The last picture stays as the icon; the name stands beside it.
        app_indicator_set_label(indicator, "Meridot", nullptr);
        return;
    }
    app_indicator_set_label(indicator, "", nullptr);

    LabelRenderer& label = renderer();
    if (label.panelHeight < 1) label.panelHeight = panel_height_of_display();
    cairo_surface_t* picture = label.draw(segments, systemInfo->cores);
    const std::string name = label.publish(iconPath, label.encode(picture));
    app_indicator_set_icon_full(indicator, name.c_str(), "Meridot");
}

void App::updateLabel() { renderLabelIcon(); }
