#pragma once
// What the label shows, from the settings and the latest figures: the
// segments of the wide picture and the figures of the square one, in the
// colours the user chose or the defaults made readable on the panel.

#include <vector>

#include "draw/Colour.h"
#include "label/CompactPicture.h"
#include "label/LabelSegment.h"

class ReadableColours;
class Settings;
class SystemInfo;

/// One segment per enabled display in the user's order, from the latest figures; empty when none is enabled.
/// With a panel background, the default colours (not those the user chose) are made readable on it, through
/// `remembered` when given.
std::vector<LabelSegment> label_segments(const Settings& settings, const SystemInfo& info,
                                         const Rgb* panelBackground = nullptr, ReadableColours* remembered = nullptr);

/// What the square picture shows: the bars and the memory bar of the enabled displays, and the headline
/// figure (CPU, else GPU, else temperature) unless text beside the picture carries the figures.
SquareFigures square_figures(const Settings& settings, const SystemInfo& info, bool textShown,
                             const Rgb& background, ReadableColours* remembered = nullptr);
