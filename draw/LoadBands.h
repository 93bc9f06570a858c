#pragma once
// The bands of load that colour a figure: light, busy, heavy. The CPU bars
// of the label and of the CPU page change at 50 and 80 percent, each band
// with a colour for a core's first thread and one for its sibling (the
// label's; the popup's are its tones, ui/Tones); the CPU column of the
// process table changes at 50 and 100 percent (a process past 100 keeps
// more than one CPU busy).

#include "draw/Colour.h"

/// Where the bands change, in percent: below `busy` is band 0, below `heavy` band 1, from it on band 2.
struct LoadBands {
    double busy;
    double heavy;
};

inline constexpr LoadBands cpuBarBands{50.0, 80.0};
inline constexpr LoadBands processCpuBands{50.0, 100.0};

/// The band of `percent`: 0, 1 or 2; a figure that is no number falls in band 2.
int load_band(double percent, const LoadBands& bands);

/// A CPU bar's colour by usage in percent (cpuBarBands) and by whether the CPU is a sibling thread: cyan,
/// blue, purple for a core's first thread, green, yellow, orange for a sibling.
Rgb cpu_bar_colour(double usage, bool sibling);
