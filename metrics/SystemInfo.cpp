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

SystemInfo::SystemInfo() {
    cores = cpuService.getPerCoreUsage();
    processService.getProcesses();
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
    disk = diskService.getRates();
    memory = memoryService.getMemoryInfo();
    if (onFastUpdate) onFastUpdate();
}

void SystemInfo::updateSlow() {
    if (!processTablesWanted) return;
    auto [all, own] = processService.getProcesses();
    processes = std::move(all);
    myProcesses = std::move(own);
    if (onSlowUpdate) onSlowUpdate();
}

void SystemInfo::loadGPUProcesses() {
    gpus = gpuService.getAllGPUUsage(true);
}
