#pragma once
// When a figure (CPU %, temperature, memory %, swap %) passes the level the
// user set, it is drawn in the warning colour for as long as it stays there,
// and the user may be told once by a desktop notification. A figure that
// wavers around its level must not send a notification on every tick: it has
// to fall a few points below the level before it can warn again, and one figure
// warns at most once in five minutes.

#include <chrono>
#include <optional>

class FigureWarning {
public:
    using Clock = std::chrono::steady_clock;

    /// Points (percent or degrees) a figure must fall below its level before it can warn again.
    static constexpr double rearmBelow = 5.0;
    /// The least time between two notifications of one figure.
    static constexpr Clock::duration minimumGap = std::chrono::minutes(5);

    /// The level at or above which the figure warns; none turns the warning off (and forgets its past).
    void setLevel(std::optional<double> level);
    const std::optional<double>& level() const { return warnLevel; }

    /// Takes the figure of this tick; true when a notification is due now: the figure has crossed its level
    /// since it last fell `rearmBelow` under it, and no notification went out in the last `minimumGap`. A
    /// crossing held back by the gap is told when the gap has passed, if the figure is still at its level.
    /// An absent figure (no sensor) leaves the state as it is and tells nothing.
    bool update(std::optional<double> value, Clock::time_point now);
    /// Whether the last figure is at or above the level: drawn in the warning colour. False without a level.
    bool above() const { return isAbove; }

private:
    std::optional<double> warnLevel;
    bool armed = true;    // the figure has been below level − rearmBelow since the last crossing
    bool pending = false; // crossed while the gap held the notification back
    bool isAbove = false;
    std::optional<Clock::time_point> lastNotified;
};
