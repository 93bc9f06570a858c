#pragma once
// The desktop notifications of the figures that can warn: one FigureWarning
// per figure decides when a crossing is told, and the notifier tells it.

#include <array>
#include <chrono>
#include <optional>

#include "warnings/DesktopNotifier.h"
#include "warnings/FigureWarning.h"
#include "warnings/WarnedFigure.h"

class SystemInfo;

class WarningNotifications {
public:
    using Levels = std::array<std::optional<int>, warnedFigureKinds.size()>;

    /// Takes the figures of this tick with the levels set now; when `enabled`, sends one notification for
    /// each figure that FigureWarning says is due. Returns how many were sent (0 without a service).
    int update(const Levels& levels, bool enabled, const SystemInfo& info, FigureWarning::Clock::time_point now);

    /// The text of the notification for a figure at `value`, in the language in effect.
    static std::string message(WarnedFigure figure, double value);

    DesktopNotifier notifier;

private:
    std::array<FigureWarning, warnedFigureKinds.size()> warnings;
};
