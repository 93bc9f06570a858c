#include "warnings/WarningNotifications.h"

#include <algorithm>
#include <cmath>

#include "i18n/L10n.h"

std::string WarningNotifications::message(WarnedFigure figure, double value) {
    const char* key = "warnings.notify.cpu";
    switch (figure) {
    case WarnedFigure::cpuPercent: key = "warnings.notify.cpu"; break;
    case WarnedFigure::temperature: key = "warnings.notify.temperature"; break;
    case WarnedFigure::memoryPercent: key = "warnings.notify.memory"; break;
    case WarnedFigure::swapPercent: key = "warnings.notify.swap"; break;
    }
    // Cut as the label cuts its figures, so that the message says what the panel shows.
    return L10n::tr(key, static_cast<int>(std::clamp(value, -1e6, 1e6)));
}

int WarningNotifications::update(const Levels& levels, bool enabled, const SystemInfo& info,
                                 FigureWarning::Clock::time_point now) {
    int sent = 0;
    for (std::size_t i = 0; i < warnings.size(); ++i) {
        FigureWarning& warning = warnings[i];
        warning.setLevel(levels[i] ? std::optional<double>(*levels[i]) : std::nullopt);
        const WarnedFigure figure = warnedFigureKinds[i].figure;
        const std::optional<double> value = warned_value(figure, info);
        // Followed whether or not notifications are on: one turned on while a figure is high tells of its
        // next crossing, not of one long past.
        if (!warning.update(value, now) || !enabled || !value || !std::isfinite(*value)) continue;
        if (notifier.notify("Meridot", message(figure, *value))) ++sent;
    }
    return sent;
}
