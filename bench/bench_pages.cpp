// The CPU page's refresh as the open popup runs it every two seconds: the figures set, the per-CPU rows
// built anew and laid out, in an offscreen window on a private X display (Xvfb, as the unit tests start
// it). What the figures' font costs shows here: shaping, tabular figures included.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <vector>

#include "../tests/unit/TestDisplay.h"
#include "metrics/SystemInfo.h"
#include "ui/CPUView.h"

namespace {

void settle() {
    while (gtk_events_pending()) gtk_main_iteration();
}

void BM_CPUPageUpdate(benchmark::State& state) {
    if (!test_display::ready()) {
        state.SkipWithError("no X display for widgets");
        return;
    }
    SystemInfo info;
    CPUView view(info);
    GtkWidget* window = gtk_offscreen_window_new();
    gtk_container_add(GTK_CONTAINER(window), view.root);
    gtk_widget_show_all(window);
    const int cpus = static_cast<int>(state.range(0));
    info.cores.clear();
    for (int i = 0; i < cpus; ++i) info.cores.push_back({i, (i * 37) % 100 + 0.5, i >= cpus / 2 ? 1 : 0});
    settle();
    int tick = 0;
    for (auto _ : state) {
        // Figures that change from one refresh to the next, as they do.
        for (CoreUsage& core : info.cores) core.usage = (core.usage + 7.3 > 100) ? core.usage - 92.7 : core.usage + 7.3;
        info.cpuUsage = (++tick % 100) + 0.25;
        view.update();
        settle();  // laid out and drawn
    }
    gtk_widget_destroy(window);
}

void with_range(benchmark::internal::Benchmark* b) {
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
    b->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

}  // namespace

BENCHMARK(BM_CPUPageUpdate)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond)->Apply(with_range);
