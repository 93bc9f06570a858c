// Cost of the history on every fast tick: opening the new point of every ring
// and writing each figure into it, at 16, 64 and 256 CPUs (one GPU); and the
// resident memory the rings add, read before they are built and after 10,000
// ticks (5.5 hours at 2 s). Run with --benchmark_filter=History
// --benchmark_repetitions=10 --benchmark_report_aggregates_only=true.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "metrics/History.h"

namespace {

double smallest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double largest(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// One tick as SystemInfo::updateFast writes it: every fixed figure, each CPU, the GPU.
void writeTick(History& h, std::int64_t tick) {
    h.beginTick(tick * 2000, tick);
    const double v = static_cast<double>(tick % 100);
    for (std::size_t r = 0; r < kHistoryFixedSeries; ++r) h.set(r, v);
    for (std::size_t c = 0; c < h.cpuCount(); ++c) h.set(h.cpuSeries(c), v);
    h.set(h.gpuSeries(0), v);
}

void BM_History_Tick(benchmark::State& state) {
    const auto cpus = static_cast<std::size_t>(state.range(0));
    History h(cpus, 1, 2000);
    std::int64_t tick = 0;
    for (auto _ : state) {
        writeTick(h, tick++);
        benchmark::ClobberMemory();
    }
    state.counters["cpus"] = static_cast<double>(cpus);
    state.counters["ring_bytes"] = static_cast<double>(h.bytes());
}
BENCHMARK(BM_History_Tick)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kNanosecond)
    ->ComputeStatistics("min", smallest)->ComputeStatistics("max", largest);

// Resident growth of building the rings and running them for 10,000 ticks, in KiB.
void BM_History_Resident(benchmark::State& state) {
    const auto cpus = static_cast<std::size_t>(state.range(0));
    long grown = 0;
    for (auto _ : state) {
        const long before = residentKiB();
        History h(cpus, 1, 2000);
        for (std::int64_t tick = 0; tick < 10000; ++tick) writeTick(h, tick);
        grown = residentKiB() - before;
        benchmark::DoNotOptimize(h.series(HistoryFigure::CpuTotal).older.data());
    }
    state.counters["resident_growth_KiB"] = static_cast<double>(grown);
}
BENCHMARK(BM_History_Resident)->Arg(16)->Arg(64)->Arg(256)->Iterations(1)->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", smallest)->ComputeStatistics("max", largest);

}  // namespace
