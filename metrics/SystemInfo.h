#pragma once
// The sampler and the latest snapshot. (Minimal: the services and their
// figures arrive with the metrics work.)

#include <functional>
#include <string>

#include "metrics/NetworkService.h"

class SystemInfo {
public:
    std::string activeTab = "cpu";
    std::function<void()> onFastUpdate;
    std::function<void()> onSlowUpdate;
    NetworkService networkService;

    SystemInfo() = default;
    SystemInfo(const SystemInfo&) = delete;
    SystemInfo& operator=(const SystemInfo&) = delete;

    /// Starts the sampling timers (none yet).
    void start() {}
    /// Stops the sampling timers; safe to call twice.
    void stop() {}
};
