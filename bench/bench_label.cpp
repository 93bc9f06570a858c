// The panel label is drawn every two seconds for the whole session: measure one
// picture the way PanelLabel::publishWide makes it (a typical 15-CPU label about 400
// pixels wide on a 26-pixel panel), and its three stages.

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "label/PanelLabel.h"
#include "metrics/SystemInfo.h"
#include "settings/Settings.h"

namespace {

std::vector<LabelSegment> typicalSegments() {
    return {{"CPU:", "37%", "#FF6EB4"},
            {"", cpuBarsMarker, ""},
            {"", "45°C", "#D08020"},
            {"NET:", "\u2191 1.0K \u2193  50M", "#4090FF"},
            {"MEM:", " 17G/ 60G", "#40E0E0"}};
}

std::vector<CoreUsage> typicalCores() {
    std::vector<CoreUsage> cores;
    for (int i = 0; i < 15; ++i) cores.push_back({i, (i * 37) % 100 * 1.0, i % 2});
    return cores;
}

// The label directory is XDG_RUNTIME_DIR, a tmpfs, in the program.
std::string labelDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && ::access(runtime, W_OK) == 0 ? runtime : "/dev/shm";
}

void BM_RenderLabel(benchmark::State& state) {
    PanelLabel label;
    label.wide.panelHeight = 26;
    const auto segments = typicalSegments();
    auto cores = typicalCores();
    const std::string icon = labelDirectory() + "/Meridot_bench_icon.png";
    for (auto _ : state) {
        cores[0].usage = static_cast<double>(state.iterations() % 100);
        cairo_surface_t* picture = label.wide.draw(segments, cores);
        benchmark::DoNotOptimize(label.publisher.publish(icon, label.encoder.encode(picture)));
    }
    state.counters["width"] = label.wide.lastWidth;
    ::unlink((labelDirectory() + "/Meridot_a.png").c_str());
    ::unlink((labelDirectory() + "/Meridot_b.png").c_str());
}
BENCHMARK(BM_RenderLabel)->Unit(benchmark::kMicrosecond);

void BM_DrawLabel(benchmark::State& state) {
    PanelLabel label;
    label.wide.panelHeight = 26;
    const auto segments = typicalSegments();
    const auto cores = typicalCores();
    for (auto _ : state) benchmark::DoNotOptimize(label.wide.draw(segments, cores));
}
BENCHMARK(BM_DrawLabel)->Unit(benchmark::kMicrosecond);

// New figures in every picture, as on a live desktop: the changed texts are laid out again.
void BM_DrawLabelNewFigures(benchmark::State& state) {
    PanelLabel label;
    label.wide.panelHeight = 26;
    auto segments = typicalSegments();
    const auto cores = typicalCores();
    int n = 0;
    for (auto _ : state) {
        ++n;
        segments[0].value = std::to_string(n % 100) + "%";
        segments[3].value = "\u2191" + std::to_string(n % 1000) + "K \u2193" + std::to_string(n % 97) + "M";
        segments[4].value = " " + std::to_string(n % 60) + "G/ 60G";
        benchmark::DoNotOptimize(label.wide.draw(segments, cores));
    }
}
BENCHMARK(BM_DrawLabelNewFigures)->Unit(benchmark::kMicrosecond);

// The same picture with a renderer made anew each time: what keeping the layouts saves.
void BM_DrawLabelFreshRenderer(benchmark::State& state) {
    const auto segments = typicalSegments();
    const auto cores = typicalCores();
    for (auto _ : state) {
        WidePicture renderer;
        renderer.panelHeight = 26;
        benchmark::DoNotOptimize(renderer.draw(segments, cores));
    }
}
BENCHMARK(BM_DrawLabelFreshRenderer)->Unit(benchmark::kMicrosecond);

void BM_EncodeLabelPng(benchmark::State& state) {
    PanelLabel label;
    label.wide.panelHeight = 26;
    cairo_surface_t* picture = label.wide.draw(typicalSegments(), typicalCores());
    for (auto _ : state) benchmark::DoNotOptimize(label.encoder.encode(picture).size());
    state.counters["bytes"] = static_cast<double>(label.encoder.encode(picture).size());
}
BENCHMARK(BM_EncodeLabelPng)->Unit(benchmark::kMicrosecond);

// Stored, as where the pictures live on a tmpfs.
void BM_EncodeLabelPngStored(benchmark::State& state) {
    PanelLabel label;
    label.wide.panelHeight = 26;
    label.encoder.compressionLevel = 0;
    cairo_surface_t* picture = label.wide.draw(typicalSegments(), typicalCores());
    for (auto _ : state) benchmark::DoNotOptimize(label.encoder.encode(picture).size());
    state.counters["bytes"] = static_cast<double>(label.encoder.encode(picture).size());
}
BENCHMARK(BM_EncodeLabelPngStored)->Unit(benchmark::kMicrosecond);

// cairo's own PNG writer, for comparison.
void BM_EncodeLabelPngWithCairo(benchmark::State& state) {
    PanelLabel label;
    label.wide.panelHeight = 26;
    cairo_surface_t* picture = label.wide.draw(typicalSegments(), typicalCores());
    std::vector<unsigned char> out;
    for (auto _ : state) {
        out.clear();
        cairo_surface_write_to_png_stream(
            picture,
            [](void* closure, const unsigned char* data, unsigned int length) {
                auto* v = static_cast<std::vector<unsigned char>*>(closure);
                v->insert(v->end(), data, data + length);
                return CAIRO_STATUS_SUCCESS;
            },
            &out);
        benchmark::DoNotOptimize(out.size());
    }
}
BENCHMARK(BM_EncodeLabelPngWithCairo)->Unit(benchmark::kMicrosecond);

void BM_PublishLabel(benchmark::State& state) {
    PanelLabel label;
    label.wide.panelHeight = 26;
    const std::vector<unsigned char> png = label.encoder.encode(label.wide.draw(typicalSegments(), typicalCores()));
    const std::string icon = labelDirectory() + "/Meridot_bench_icon.png";
    for (auto _ : state) benchmark::DoNotOptimize(label.publisher.publish(icon, png));
    ::unlink((labelDirectory() + "/Meridot_a.png").c_str());
    ::unlink((labelDirectory() + "/Meridot_b.png").c_str());
}
BENCHMARK(BM_PublishLabel)->Unit(benchmark::kMicrosecond);

// One tick of the label as App::renderLabelIcon makes it, from the settings and fresh figures to the file:
// the segments, the picture, its PNG and its publishing, with the typical displays and the DISK figure off
// (argument 0) or on (1).
void BM_LabelTick(benchmark::State& state) {
    Settings settings;  // the items and colours below replace whatever the user's file says
    settings.items = {{MenuBarItemType::cpuPercent, true},   {MenuBarItemType::cpuBars, true},
                      {MenuBarItemType::temperature, true},  {MenuBarItemType::networkSpeed, true},
                      {MenuBarItemType::memoryFree, true},   {MenuBarItemType::diskSpeed, state.range(0) != 0}};
    settings.colors.clear();
    SystemInfo info;
    info.cores = typicalCores();
    info.cpuTemperature = 45.0;
    info.memory = {43ull << 30, 60ull << 30, 0};
    PanelLabel label;
    label.wide.panelHeight = 26;
    label.storeUnpacked();  // as the program does where the pictures live on a tmpfs, as here
    const std::string icon = labelDirectory() + "/Meridot_bench_icon.png";
    int n = 0;
    for (auto _ : state) {
        ++n;
        info.cpuUsage = n % 100;
        info.cores[0].usage = static_cast<double>(n % 100);
        info.network = {1024.0 * (n % 1000), 1048576.0 * (n % 97)};
        info.disk = {4096.0 * (n % 300), 1048576.0 * (n % 89)};
        const std::vector<LabelSegment> segments = label.segments(settings, info, true);
        cairo_surface_t* picture = label.wide.draw(segments, info.cores);
        benchmark::DoNotOptimize(label.publisher.publish(icon, label.encoder.encode(picture)));
    }
    state.counters["width"] = label.wide.lastWidth;
    ::unlink((labelDirectory() + "/Meridot_a.png").c_str());
    ::unlink((labelDirectory() + "/Meridot_b.png").c_str());
}
BENCHMARK(BM_LabelTick)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One tick with the CPU and network graphs off (argument 0) or on (1), as App::renderLabelIcon makes it:
// the history's new point, the segments, the picture's key, and the picture, its PNG and its publishing
// when the key changed. The history is full from the start, as after ten minutes.
void BM_LabelTickGraphs(benchmark::State& state) {
    const bool graphs = state.range(0) != 0;
    Settings settings;
    settings.items = {{MenuBarItemType::cpuPercent, true},  {MenuBarItemType::cpuBars, true},
                      {MenuBarItemType::networkSpeed, true}, {MenuBarItemType::memoryFree, true},
                      {MenuBarItemType::cpuGraph, graphs},   {MenuBarItemType::networkGraph, graphs}};
    settings.colors.clear();
    settings.graphWidth = graphWidthDefault;
    SystemInfo info;
    info.cores = typicalCores();
    info.memory = {43ull << 30, 60ull << 30, 0};
    PanelLabel label;
    label.wide.panelHeight = 26;
    label.storeUnpacked();
    const std::string icon = labelDirectory() + "/Meridot_bench_icon.png";
    std::int64_t nowMs = 0;
    int n = 0;
    auto sample = [&] {
        ++n;
        info.history.beginTick(nowMs, 1700000000 + nowMs / 1000);
        nowMs += 2000;
        info.cpuUsage = n % 100;
        info.cores[0].usage = static_cast<double>(n % 100);
        info.network = {1024.0 * (n % 1000), 1048576.0 * (n % 97)};
        info.history.set(HistoryFigure::CpuTotal, info.cpuUsage);
        info.history.set(HistoryFigure::NetworkUp, info.network.up);
        info.history.set(HistoryFigure::NetworkDown, info.network.down);
    };
    for (std::size_t i = 0; i < info.history.capacity(); ++i) sample();
    std::string shown;
    std::int64_t pictures = 0;
    for (auto _ : state) {
        sample();
        const std::vector<LabelSegment> segments = label.segments(settings, info, true);
        std::string key = label.wide.key(segments, info.cores);
        if (key == shown) continue;
        shown = std::move(key);
        ++pictures;
        cairo_surface_t* picture = label.wide.draw(segments, info.cores);
        benchmark::DoNotOptimize(label.publisher.publish(icon, label.encoder.encode(picture)));
    }
    state.counters["width"] = label.wide.lastWidth;
    state.counters["pictures"] = benchmark::Counter(static_cast<double>(pictures), benchmark::Counter::kAvgIterations);
    ::unlink((labelDirectory() + "/Meridot_a.png").c_str());
    ::unlink((labelDirectory() + "/Meridot_b.png").c_str());
}
BENCHMARK(BM_LabelTickGraphs)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The segments alone, DISK off (0) or on (1): the texts and colours, without the picture.
void BM_LabelTickSegments(benchmark::State& state) {
    Settings settings;
    settings.items = {{MenuBarItemType::cpuPercent, true},   {MenuBarItemType::cpuBars, true},
                      {MenuBarItemType::temperature, true},  {MenuBarItemType::networkSpeed, true},
                      {MenuBarItemType::memoryFree, true},   {MenuBarItemType::diskSpeed, state.range(0) != 0}};
    settings.colors.clear();
    SystemInfo info;
    info.cores = typicalCores();
    info.cpuTemperature = 45.0;
    PanelLabel label;
    int n = 0;
    for (auto _ : state) {
        ++n;
        info.disk = {4096.0 * (n % 300), 1048576.0 * (n % 89)};
        benchmark::DoNotOptimize(label.segments(settings, info, true));
    }
}
BENCHMARK(BM_LabelTickSegments)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
