// The panel label: one segment per enabled display, drawn into the indicator's picture.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include <unistd.h>

#include "app/App.h"
#include "label/LabelRenderer.h"
#include "label/CompactLabel.h"
#include "label/PanelColours.h"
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
CompactLabel& compactRenderer() {
    static CompactLabel instance;
    return instance;
}
ReadableColours& readableColours() {
    static ReadableColours instance;
    return instance;
}

// The colour a figure is drawn in. The defaults suit a dark panel and are made readable on the one given;
// a colour the user chose, odd values included, stays as chosen.
std::string label_colour(const Settings& settings, MenuBarItemType kind, const Rgb* panelBackground) {
    const std::string colour = settings.hexColor(kind);
    if (!panelBackground || settings.colors.count(itemTypeToString(kind))) return colour;
    return readableColours().hex(colour, *panelBackground);
}

bool enabled(const Settings& settings, MenuBarItemType kind) {
    for (MenuBarItemType k : settings.enabledItems())
        if (k == kind) return true;
    return false;
}

}  // namespace

namespace {

// The panel's thickness, read again every fifth picture (ten seconds): a work-area read is a round trip
// to the X server, and a panel is resized seldom.
void followPanel(LabelRenderer& label) {
    if (label.panelHeight < 1 || ++label.heightChecks % 5 == 0) label.followPanelHeight(panel_height_of_display());
}

}  // namespace

void label_renderer_on_tmpfs() { renderer().compressionLevel = 0; }

std::vector<App::LabelSegment> label_segments(const Settings& settings, const SystemInfo& info,
                                              const Rgb* panelBackground) {
    std::vector<App::LabelSegment> segments;
    for (MenuBarItemType kind : settings.enabledItems()) {
        App::LabelSegment segment{"", "", label_colour(settings, kind, panelBackground)};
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

SquareFigures square_figures(const Settings& settings, const SystemInfo& info, bool textShown,
                             const Rgb& background) {
    SquareFigures figures;
    if (enabled(settings, MenuBarItemType::cpuBars)) figures.cores = info.cores;
    if (enabled(settings, MenuBarItemType::memoryFree) && info.memory.total > 0) {
        const double total = static_cast<double>(info.memory.total);
        const double available = std::min(static_cast<double>(info.memory.available), total);
        figures.memoryFraction = (total - available) / total;
        figures.memoryColor = label_colour(settings, MenuBarItemType::memoryFree, &background);
    }
    // The headline: beside text that carries the figures, only when the picture would be empty otherwise.
    const bool pictureEmpty = figures.cores.empty() && !figures.memoryFraction;
    if (textShown && !pictureEmpty) return figures;
    if (enabled(settings, MenuBarItemType::cpuPercent)) {
        figures.digits = std::to_string(truncatedPercent(info.cpuUsage));
        figures.digitsColor = label_colour(settings, MenuBarItemType::cpuPercent, &background);
    } else if (enabled(settings, MenuBarItemType::gpuPercent) && !info.gpus.empty()) {
        figures.digits = std::to_string(gpuPercent(info.gpus, settings.selectedGPU));
        figures.digitsColor = label_colour(settings, MenuBarItemType::gpuPercent, &background);
    } else if (enabled(settings, MenuBarItemType::temperature) && info.cpuTemperature) {
        figures.digits = std::to_string(truncatedPercent(*info.cpuTemperature)) + "\u00B0";
        figures.digitsColor = label_colour(settings, MenuBarItemType::temperature, &background);
    } else if (pictureEmpty) {
        figures.cores = info.cores;  // network or swap alone: the bars still make the item recognisable
    }
    return figures;
}

std::vector<App::LabelSegment> App::buildSegments() {
    // GNOME's top bar is dark in every theme.
    const bool gnome = hostWatch && hostWatch->host() == PanelHost::gnomeShell;
    const Rgb background = panel_background(panelDark || gnome);
    static const Rgb caption = parseHexColor("#4090FF");
    renderer().captionColour = readableColours().rgb(caption, background);
    return label_segments(*settings, *systemInfo, &background);
}

PanelStyle App::panelStyle() const {
    return panel_style_for(settings->panelStyle, hostWatch ? hostWatch->host() : PanelHost::none);
}

void App::setItemTexts(const std::string& label, const std::string& title) {
    // Each change is a signal on the bus and a redraw in the host: only changes are sent.
    if (label != shownLabel) {
        shownLabel = label;
        app_indicator_set_label(indicator, label.c_str(), nullptr);
    }
    pendingTitle = title;
    if (titleHeldUntil != 0 && g_get_monotonic_time() < titleHeldUntil) return;
    titleHeldUntil = 0;
    if (title != shownTitle) {
        shownTitle = title;
        app_indicator_set_title(indicator, title.c_str());
    }
}

void App::holdItemTexts(bool hold) {
    constexpr std::int64_t menuHoldSeconds = 15;
    // Only figures already shown are held: the first ones always go out.
    const bool shownOnce = !shownTitle.empty() && shownTitle != "Meridot";
    titleHeldUntil = hold && shownOnce ? g_get_monotonic_time() + menuHoldSeconds * G_USEC_PER_SEC : 0;
    if (!hold && !pendingTitle.empty()) setItemTexts(shownLabel, pendingTitle);
}

void App::presentCompact(const std::vector<LabelSegment>& segments, bool withText) {
    const std::string text = label_text(segments);
    LabelRenderer& label = renderer();
    followPanel(label);
    const PanelHost host = hostWatch ? hostWatch->host() : PanelHost::none;
    const Rgb background = panel_background(panelDark || host == PanelHost::gnomeShell);
    const SquareFigures figures = square_figures(*settings, *systemInfo, withText, background);
    // The tray draws the picture in device pixels: one drawn for them stays crisp at any scale.
    const int size = square_icon_size(host, label.panelHeight) * display_scale_factor();
    // Nothing to send when the picture and the texts would be the same as those shown.
    std::string key = (withText ? "t" : "s") + CompactLabel::key(figures, size) + "\x1d" + text;
    if (key == shownPicture) return;
    shownPicture = std::move(key);
    cairo_surface_t* picture = compactRenderer().draw(figures, size);
    // Fresh names: these hosts keep pictures by name, and would show the first two for ever.
    const std::string name = label.publish(iconPath, label.encode(picture), true);
    setItemTexts(withText ? text : "", text.empty() ? "Meridot" : "Meridot: " + text);
    // The description is shown with the title in some panels' tooltips: it is held with the title.
    if (titleHeldUntil == 0 || g_get_monotonic_time() >= titleHeldUntil) shownDescription = text.empty() ? "Meridot" : text;
    app_indicator_set_icon_full(indicator, name.c_str(), shownDescription.c_str());
}

void App::removeLabelFiles() {
    std::string dir = iconPath.substr(0, iconPath.rfind('/'));
    ::unlink(iconPath.c_str());
    ::unlink((dir + "/Meridot_a.png").c_str());
    ::unlink((dir + "/Meridot_b.png").c_str());
    renderer().removeFreshPictures(iconPath);
}

void App::renderLabelIcon() {
    const std::vector<LabelSegment> segments = buildSegments();
    if (segments.empty()) {
        // The last picture stays as the icon; the name stands beside it.
        setItemTexts("Meridot", "Meridot");
        shownPicture.clear();
        return;
    }
    const PanelStyle style = panelStyle();
    if (style != PanelStyle::wide) {
        presentCompact(segments, style == PanelStyle::iconAndText);
        return;
    }
    LabelRenderer& label = renderer();
    followPanel(label);
    // Nothing to draw, write or send when every text and bar is as in the picture shown.
    std::string key = "w" + label.key(segments, systemInfo->cores);
    if (key == shownPicture) return;
    shownPicture = std::move(key);

    // The wide picture shows every figure itself. Its title and accessible description stay the name: the
    // Ayatana host shows the description as a tooltip over the picture, and one that changes every two
    // seconds keeps that tooltip busy, so that a click on the item no longer opens the menu.
    setItemTexts("", "Meridot");
    cairo_surface_t* picture = label.draw(segments, systemInfo->cores);
    const std::string name = label.publish(iconPath, label.encode(picture));
    app_indicator_set_icon_full(indicator, name.c_str(), "Meridot");
}

void App::updateLabel() { renderLabelIcon(); }
