#pragma once
// One piece of the wide panel label, as the label's pictures and texts take it.

#include <optional>
#include <string>
#include <vector>

#include "settings/MenuBarItemType.h"

/// One piece of the panel label: caption, value text and the value's colour ("#RRGGBB"); a graph's points.
struct LabelSegment {
    std::string label;
    std::string value;
    std::string color;
    // A graph: its points oldest first, one per pixel column, NaN where nothing was sampled, on a scale from
    // 0 to `maximum`. The network graph holds the upload here and the download in `down`.
    std::vector<float> points = {};
    std::vector<float> down = {};
    double maximum = 0;
    // The display this piece shows: its slot width goes with it when the user reorders the displays.
    // Without one the slot stays with the position.
    std::optional<MenuBarItemType> kind = std::nullopt;
};

/// The value of the CPU bars segment: the one character U+0001, drawn as the bars.
inline constexpr const char* cpuBarsMarker = "\x01";
/// The value of a graph segment: the one character U+0002, drawn as the graph of its points.
inline constexpr const char* graphMarker = "\x02";
