/*
 * Holds each crossing in `pending` until the gap allows telling it; a far enough fall re-arms and
 * cancels it.
 */
#include "warnings/FigureWarning.h"

#include "warnings/WarnedFigure.h"

void FigureWarning::setLevel(std::optional<double> level) {
    // Called every tick, so an unchanged level must keep the state.
    if (level == warnLevel) return;
    warnLevel = level;
    armed = true;
    pending = false;
    isAbove = false;
}

bool FigureWarning::update(std::optional<double> value, Clock::time_point now) {
    if (!warnLevel) return false;
    if (!value) return false;
    isAbove = at_warning_level(value, warnLevel);
    // With level 90, 91 then 87 then 92 is one crossing; 85 re-arms.
    if (*value <= *warnLevel - rearmBelow) {
        armed = true;
        pending = false;
    }
    if (isAbove && armed) {
        armed = false;
        pending = true;
    }
    if (!isAbove) return false;
    if (!pending) return false;
    if (lastNotified && now - *lastNotified < minimumGap) return false;
    pending = false;
    lastNotified = now;
    return true;
}
