/*
 * Derives one optional figure from a sample and compares it with a level; an absent figure never
 * warns.
 */
#include "warnings/WarnedFigure.h"

#include <algorithm>
#include <cmath>

#include "metrics/SystemInfo.h"

std::optional<double> warned_value(WarnedFigure figure, const SystemInfo& info) {
    switch (figure) {
    case WarnedFigure::cpuPercent: return info.cpuUsage;
    case WarnedFigure::temperature: return info.cpuTemperature;
    case WarnedFigure::memoryPercent: {
        if (info.memory.total == 0) return std::nullopt;
        const double total = static_cast<double>(info.memory.total);
        // Capping available at total keeps the result from going negative: total 16 with available
        // 4 gives 75.
        return (total - std::min(static_cast<double>(info.memory.available), total)) / total * 100.0;
    }
    case WarnedFigure::swapPercent:
        // Without swap there is nothing to divide by, so the figure is absent, not 0.
        if (info.memory.swapTotal == 0) return std::nullopt;
        return std::min(static_cast<double>(info.memory.swapUsed) / static_cast<double>(info.memory.swapTotal),
                        1.0) * 100.0;
    }
    return std::nullopt;
}

// Equality counts: 90 warns at level 90.
bool at_warning_level(std::optional<double> value, std::optional<double> level) {
    // A figure that is not a number (a broken sensor) warns of nothing.
    return value && level && std::isfinite(*value) && *value >= *level;
}
