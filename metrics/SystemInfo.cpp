#include "metrics/SystemInfo.h"

#include <glib.h>

#include <time.h>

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

// Milliseconds on the clock that goes on counting while the machine sleeps, so that the ticks
// missed in a suspend show as a gap in the history.
std::int64_t boottimeMs() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

void carry_gpu_processes(std::vector<GPUUsage>& fresh, std::vector<GPUUsage>& old) {
    const std::size_t n = std::min(fresh.size(), old.size());
    for (std::size_t i = 0; i < n; ++i) fresh[i].processes = std::move(old[i].processes);
}

// The process service takes its CPU baseline as it is built, here on the main thread before any
// scan is asked for; after that only the scanner's worker uses it.
SystemInfo::SystemInfo()
    : history(static_cast<std::size_t>(std::max(cpuService.coreCount, 0)), gpuService.gpuList.size(), kFastIntervalMs),
      processScanner([this] { return processService.getProcesses(); },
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

unsigned SystemInfo::fastIntervalMs() { return kFastIntervalMs; }

void SystemInfo::updateFast() { updateFast(boottimeMs(), static_cast<std::int64_t>(::time(nullptr))); }

void SystemInfo::updateFast(std::int64_t nowMs, std::int64_t wallSeconds) {
    cores = cpuService.getPerCoreUsage();
    cpuUsage = cpuService.getAverageUsage();
    cpuTemperature = temperatureService.getCPUTemperature();
    std::vector<GPUUsage> fresh = gpuService.getAllGPUUsage(false);
    carry_gpu_processes(fresh, gpus);
    gpus = std::move(fresh);
    network = networkService.getSpeed();
    disk = diskService.getRates();
    memory = memoryService.getMemoryInfo();
    recordHistory(nowMs, wallSeconds);
    if (onFastUpdate) onFastUpdate();
}

void SystemInfo::recordHistory(std::int64_t nowMs, std::int64_t wallSeconds) {
    history.beginTick(nowMs, wallSeconds);
    // Whatever is not set stays a gap: no CPU line read, no sensor, an unreadable meminfo, no GPU.
    if (!cores.empty()) {
        history.set(HistoryFigure::CpuTotal, cpuUsage);
        for (std::size_t i = 0; i < cores.size(); ++i) history.set(history.cpuSeries(i), cores[i].usage);
    }
    if (cpuTemperature) history.set(HistoryFigure::Temperature, *cpuTemperature);
    history.set(HistoryFigure::NetworkUp, network.up);
    history.set(HistoryFigure::NetworkDown, network.down);
    history.set(HistoryFigure::DiskRead, disk.read);
    history.set(HistoryFigure::DiskWrite, disk.write);
    if (memory.total > 0) {
        history.set(HistoryFigure::MemoryUsed, static_cast<double>(memory.total - std::min(memory.available, memory.total)));
        history.set(HistoryFigure::SwapUsed, static_cast<double>(memory.swapUsed));
    }
    const std::vector<GPUInfo>& detected = gpuService.gpuList;
    for (std::size_t i = 0; i < gpus.size() && i < detected.size(); ++i)
        if (detected[i].vendor != GPUVendor::None) history.set(history.gpuSeries(i), gpus[i].utilization);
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
