#pragma once
// The four figures that can warn (CPU %, temperature, memory %, swap %): one
// table of their settings keys, default levels and the levels a user may set,
// and each figure as it stands in the latest sample.

#include <array>
#include <optional>
#include <string_view>

class SystemInfo;

enum class WarnedFigure { cpuPercent, temperature, memoryPercent, swapPercent };

/// What the program knows about one figure that can warn.
struct WarnedFigureKind {
    WarnedFigure figure;
    std::string_view key;              // of its level in the settings file's [general] section
    std::optional<int> defaultLevel;   // percent or degrees Celsius; none = off
    int lowest;                        // the levels the file and the settings page accept
    int highest;
    std::string_view unit;             // after the number on the settings page
};

/// The four figures in enumeration order.
inline constexpr std::array<WarnedFigureKind, 4> warnedFigureKinds = {{
    {WarnedFigure::cpuPercent, "cpuWarning", std::nullopt, 10, 100, "%"},
    {WarnedFigure::temperature, "temperatureWarning", 85, 30, 120, "\u00B0C"},
    {WarnedFigure::memoryPercent, "memoryWarning", 90, 10, 100, "%"},
    {WarnedFigure::swapPercent, "swapWarning", 50, 10, 100, "%"},
}};

/// The lowest and highest level below which the temperature may be hidden, in degrees Celsius.
inline constexpr int hideBelowLowest = 30;
inline constexpr int hideBelowHighest = 120;

/// The colour a figure at or above its level is drawn in ("#RRGGBB"), made readable on the panel.
inline constexpr std::string_view warningColour = "#FF2A2A";

/// The figure as the latest sample has it: CPU in percent, the temperature in degrees Celsius, memory and
/// swap in use in percent of their totals; none where the figure is unknown (no sensor, no swap, no memory
/// read).
std::optional<double> warned_value(WarnedFigure figure, const SystemInfo& info);

/// Whether `value` is at or above `level`: the figure is drawn in the warning colour. False for either absent.
bool at_warning_level(std::optional<double> value, std::optional<double> level);
