#pragma once
// The bands of load that colour a CPU's bar: below 50 percent, below 80, and
// from 80 on, each with a colour for a core's first thread and one for its
// sibling.

#include "draw/Colour.h"

/// A CPU bar's colour by usage in percent and by whether the CPU is a sibling thread: cyan, blue, purple
/// for a core's first thread, green, yellow, orange for a sibling.
Rgb cpu_bar_colour(double usage, bool sibling);
