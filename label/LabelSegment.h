#pragma once
// One piece of the wide panel label, as the label's pictures and texts take it.

#include <string>

/// One piece of the panel label: caption, value text and the value's colour ("#RRGGBB").
struct LabelSegment {
    std::string label;
    std::string value;
    std::string color;
};

/// The value of the CPU bars segment: the one character U+0001, drawn as the bars.
inline constexpr const char* cpuBarsMarker = "\x01";
