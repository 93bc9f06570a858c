// Cost of the sampling work: one fast update on this machine, and each
// service's reading on this machine and on a 16-CPU fixture tree. Run with
// --benchmark_repetitions=10 --benchmark_report_aggregates_only=true.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "metrics/CPUService.h"
#include "platform/KernelFiles.h"
#include "metrics/MemoryService.h"
#include "metrics/DiskService.h"
#include "metrics/NetworkService.h"
#include "metrics/SystemInfo.h"
#include "metrics/TemperatureService.h"

namespace {

double smallest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double largest(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

// Every benchmark reports its range beside the median of the repetitions.
benchmark::internal::Benchmark* withRange(benchmark::internal::Benchmark* b) {
    return b->ComputeStatistics("min", smallest)->ComputeStatistics("max", largest)->Unit(benchmark::kMicrosecond);
}

// Points the kernel helpers at a fixture for one benchmark.
struct Root {
    explicit Root(const char* scenario) {
        kernel::set_root_for_testing(scenario ? std::string(MERIDOT_FIXTURES) + "/" + scenario : std::string());
    }
    ~Root() { kernel::set_root_for_testing(""); }
};

// The network rate is only read when 0.1 s have passed since the last sample,
// so each update waits that long outside the timing, as the 2 s timer would.
void BM_UpdateFast_Live(benchmark::State& state) {
    SystemInfo info;  // no onFastUpdate: the label is not drawn
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(110));
        state.ResumeTiming();
        info.updateFast();
        benchmark::DoNotOptimize(info.cores.data());
    }
    state.counters["cpus"] = static_cast<double>(info.cores.size());
}
BENCHMARK(BM_UpdateFast_Live)->Iterations(10)->Apply([](auto* b) { withRange(b); });

void BM_CPU_PerCoreUsage(benchmark::State& state, const char* scenario) {
    Root root(scenario);
    CPUService cpu;
    for (auto _ : state) {
        std::vector<CoreUsage> cores = cpu.getPerCoreUsage();
        benchmark::DoNotOptimize(cores.data());
    }
    state.counters["cpus"] = cpu.coreCount;
}
BENCHMARK_CAPTURE(BM_CPU_PerCoreUsage, live, nullptr)->Apply([](auto* b) { withRange(b); });
BENCHMARK_CAPTURE(BM_CPU_PerCoreUsage, ht16_fixture, "ht16-coretemp")->Apply([](auto* b) { withRange(b); });

void BM_Memory(benchmark::State& state, const char* scenario) {
    Root root(scenario);
    MemoryService memory;
    for (auto _ : state) benchmark::DoNotOptimize(memory.getMemoryInfo());
}
BENCHMARK_CAPTURE(BM_Memory, live, nullptr)->Apply([](auto* b) { withRange(b); });
BENCHMARK_CAPTURE(BM_Memory, ht16_fixture, "ht16-coretemp")->Apply([](auto* b) { withRange(b); });

void BM_Network_Speed(benchmark::State& state, const char* scenario) {
    Root root(scenario);
    NetworkService net;
    // Two seconds apart, as the fast timer samples: a call within 0.1 s of the last would read nothing.
    NetworkService::Clock::time_point now = NetworkService::Clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(net.getSpeed(now += std::chrono::seconds(2)));
}
BENCHMARK_CAPTURE(BM_Network_Speed, live, nullptr)->Apply([](auto* b) { withRange(b); });
BENCHMARK_CAPTURE(BM_Network_Speed, ht16_fixture, "ht16-coretemp")->Apply([](auto* b) { withRange(b); });

// One disk sample as the fast timer takes it: /proc/diskstats read again, the classification kept.
void BM_Disk_Rates(benchmark::State& state, const char* scenario) {
    Root root(scenario);
    DiskService disks;
    DiskService::Clock::time_point now = DiskService::Clock::now();
    for (auto _ : state) {
        now += std::chrono::seconds(2);
        benchmark::DoNotOptimize(disks.getRates(now));
    }
}
BENCHMARK_CAPTURE(BM_Disk_Rates, live, nullptr)->Apply([](auto* b) { withRange(b); });
BENCHMARK_CAPTURE(BM_Disk_Rates, disks_fixture, "disks")->Apply([](auto* b) { withRange(b); });

// This machine has no temperature sensor, so the reading is measured on fixtures only.
void BM_Temperature(benchmark::State& state, const char* scenario) {
    Root root(scenario);
    TemperatureService temperature;
    for (auto _ : state) benchmark::DoNotOptimize(temperature.getCPUTemperature());
}
BENCHMARK_CAPTURE(BM_Temperature, ht16_fixture, "ht16-coretemp")->Apply([](auto* b) { withRange(b); });

void BM_Temperature_Search(benchmark::State& state, const char* scenario) {
    Root root(scenario);
    for (auto _ : state) {
        TemperatureService temperature;
        benchmark::DoNotOptimize(temperature.sensorPath.data());
    }
}
BENCHMARK_CAPTURE(BM_Temperature_Search, ht16_fixture, "ht16-coretemp")->Apply([](auto* b) { withRange(b); });

}  // namespace
