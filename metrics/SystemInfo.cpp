#include "metrics/SystemInfo.h"

#include <glib.h>

#include <algorithm>

namespace {

constexpr unsigned kFastIntervalMs = 2000;
constexpr unsigned kSlowIntervalMs = 5000;
constexpr unsigned kFirstUpdateMs = 500;

void removeSource(std::uint32_t& id) {
    if (id == 0) return;
    g_source_remove(id);
    id = 0;
}

}  // namespace

void carry_gpu_processes(std::vector<GPUUsage>& fresh, std::vector<GPUUsage>& old) {
    const std::size_t n = std::min(fresh.size(), old.size());
    for (std::size_t i = 0; i < n; ++i) fresh[i].processes = std::move(old[i].processes);
}

// The process service takes its CPU baseline as it is built, here on the main thread before any
// scan is asked for; after that only the scanner's worker uses it.
SystemInfo::SystemInfo()
    : processScanner([this] { return processService.getProcesses(); },
                     [this](ProcessScanner::Tables tables) { takeTables(std::move(tables)); }) {
    cores = cpuService.getPerCoreUsage();
}

SystemInfo::~SystemInfo() {
    stop();
}

void SystemInfo::start() {
    fastTimerId = g_timeout_add(kFastIntervalMs, &SystemInfo::onFastTimer, this);
    slowTimerId = g_timeout_add(kSlowIntervalMs, &SystemInfo::onSlowTimer, this);
    firstTimerId = g_timeout_add(kFirstUpdateMs, &SystemInfo::onFirstTimer, this);
}

void SystemInfo::stop() {
    removeSource(fastTimerId);
    removeSource(slowTimerId);
    removeSource(firstTimerId);
}

int SystemInfo::onFastTimer(void* data) {
    static_cast<SystemInfo*>(data)->updateFast();
    return G_SOURCE_CONTINUE;
}

int SystemInfo::onSlowTimer(void* data) {
    static_cast<SystemInfo*>(data)->updateSlow();
    return G_SOURCE_CONTINUE;
}

int SystemInfo::onFirstTimer(void* data) {
    auto* self = static_cast<SystemInfo*>(data);
    self->firstTimerId = 0;  // the source ends when this returns
    self->updateFast();
    self->updateSlow();
    return G_SOURCE_REMOVE;
}

void SystemInfo::updateFast() {
    cores = cpuService.getPerCoreUsage();
    cpuUsage = cpuService.getAverageUsage();
    cpuTemperature = temperatureService.getCPUTemperature();
    std::vector<GPUUsage> fresh = gpuService.getAllGPUUsage(false);
    carry_gpu_processes(fresh, gpus);
    gpus = std::move(fresh);
    network = networkService.getSpeed();
    memory = memoryService.getMemoryInfo();
    if (onFastUpdate) onFastUpdate();
}

bool SystemInfo::updateSlow() {
    if (!processTablesWanted) return false;
    // A tick that comes while the previous scan is still running is left out, not queued.
    return processScanner.request();
}

void SystemInfo::takeTables(ProcessScanner::Tables tables) {
    processes = std::move(tables.first);
    myProcesses = std::move(tables.second);
    ++processSample;
    // The page may have closed while the scan ran: the tables are kept, but nobody is told.
    if (processTablesWanted && onSlowUpdate) onSlowUpdate();
}

void SystemInfo::loadGPUProcesses() {
    gpus = gpuService.getAllGPUUsage(true);
}
