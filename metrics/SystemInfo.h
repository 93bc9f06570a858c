#pragma once
// The sampler: every metric service, the latest figures from all of them, and
// the two main-loop timers that refresh them (fast: CPU, temperature, GPU,
// network, disks, memory every 2 s; slow: process tables every 5 s while they
// are wanted). The fast figures are read on the main loop; the process scan runs
// on the scanner's worker and its tables land in the snapshot on the main loop.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "metrics/CPUService.h"
#include "metrics/DiskService.h"
#include "metrics/GPUService.h"
#include "metrics/History.h"
#include "metrics/MemoryService.h"
#include "metrics/NetworkService.h"
#include "metrics/ProcessScanner.h"
#include "metrics/ProcessService.h"
#include "metrics/TemperatureService.h"

/// Gives each fresh GPU sample the process list of the old sample at the same position; lists of
/// GPUs beyond the old count stay empty and those beyond the new count are dropped.
void carry_gpu_processes(std::vector<GPUUsage>& fresh, std::vector<GPUUsage>& old);

class SystemInfo {
public:
    // The snapshot, read directly by the label and the views; each list is replaced whole.
    std::vector<CoreUsage> cores;
    double cpuUsage = 0.0;                 // percent, mean over all CPUs
    std::optional<double> cpuTemperature;  // degrees Celsius; empty without a sensor
    std::vector<GPUUsage> gpus;
    NetworkSpeed network;
    DiskRates disk;                        // all whole disks together
    MemoryInfo memory;
    std::vector<ProcessUsage> processes;
    std::vector<ProcessUsage> myProcesses;
    std::uint64_t processSample = 0;  // how many scans have reached the two tables; 0 before the first

    std::function<void()> onFastUpdate;  // after every fast update
    std::function<void()> onSlowUpdate;  // when the tables of a scan have arrived while they are wanted

    CPUService cpuService;
    MemoryService memoryService;
    NetworkService networkService;
    DiskService diskService;
    TemperatureService temperatureService;
    GPUService gpuService;
    ProcessService processService;  // used by the scanner's worker only, once constructed

    // The last ten minutes of the fast figures, filled by updateFast() whether or not anyone looks;
    // sized for the CPUs and GPUs found at construction. Built after the services it counts.
    History history;

    std::uint32_t fastTimerId = 0;  // main-loop source ids; 0 when not running
    std::uint32_t slowTimerId = 0;

    /// Builds every service and primes the CPU and process baselines; no timer runs yet.
    SystemInfo();
    SystemInfo(const SystemInfo&) = delete;
    SystemInfo& operator=(const SystemInfo&) = delete;
    ~SystemInfo();

    /// Starts the 2000 ms and 5000 ms timers and the one-shot first update after 500 ms.
    void start();
    /// Removes the timers; safe to call more than once.
    void stop();

    /// Milliseconds between two fast updates.
    static unsigned fastIntervalMs();

    /// Refreshes cores, cpuUsage, cpuTemperature, gpus, network, disk and memory, writes them into
    /// history, then calls onFastUpdate.
    void updateFast();
    /// updateFast() as taken at `nowMs` on the boot-time clock and `wallSeconds` since the epoch.
    void updateFast(std::int64_t nowMs, std::int64_t wallSeconds);
    /// Asks the worker for both process tables, only while they are wanted; the tables replace the
    /// snapshot's and onSlowUpdate runs on the main loop when they arrive. A scan already in flight
    /// stands for this one. Returns whether a scan was asked for.
    bool updateSlow();
    /// Whether updateSlow() samples the process tables; false at first.
    void setProcessTablesWanted(bool wanted) { processTablesWanted = wanted; }
    /// Replaces gpus with a sample that includes each GPU's process list; calls nothing.
    void loadGPUProcesses();

    /// Main-loop callbacks; `data` is the SystemInfo. They return true so that the timer stays.
    static int onFastTimer(void* data);
    static int onSlowTimer(void* data);

private:
    void recordHistory(std::int64_t nowMs, std::int64_t wallSeconds);

    // The scan costs more than everything else together: only while someone looks at its result.
    bool processTablesWanted = false;
    // The one-shot first update is tracked too, so that stopping or destroying the
    // sampler within its first 500 ms cannot leave it to fire on a dead object.
    std::uint32_t firstTimerId = 0;
    static int onFirstTimer(void* data);
    void takeTables(ProcessScanner::Tables tables);
    // Last, so that it goes first: its worker scans with processService, its callback writes the snapshot.
    ProcessScanner processScanner;
};
