#pragma once
// The panel label's state for the whole run: the wide and the square
// pictures with their kept layouts, the readable colours asked for on every
// picture, the PNG encoder and the publisher with its picture names. The
// application owns one.

#include <string>
#include <vector>

#include "label/CompactPicture.h"
#include "label/LabelPublisher.h"
#include "label/LabelSegment.h"
#include "label/PngEncoder.h"
#include "label/ReadableColours.h"
#include "label/WidePicture.h"

class Settings;
class SystemInfo;

class PanelLabel {
public:
    /// One segment per enabled display for a dark or a light panel (label_segments with the default colours
    /// made readable on it); the captions' colour follows the panel too. Empty when no display is enabled.
    std::vector<LabelSegment> segments(const Settings& settings, const SystemInfo& info, bool darkPanel);
    /// square_figures for a dark or a light panel.
    SquareFigures squareFigures(const Settings& settings, const SystemInfo& info, bool textShown, bool darkPanel);

    /// Reads the panel's thickness again every fifth picture (ten seconds), and before the first: a
    /// work-area read is a round trip to the X server, and a panel is resized seldom.
    void followPanel();
    /// The pictures live in memory (a tmpfs): they are stored unpacked from now on.
    void storeUnpacked() { encoder.compressionLevel = 0; }

    /// Draws, encodes and publishes the wide picture; returns the icon name (see LabelPublisher::publish).
    std::string publishWide(const std::string& iconPath, const std::vector<LabelSegment>& segments,
                            const std::vector<CoreUsage>& cores);
    /// Draws, encodes and publishes the square picture under a fresh name; returns that name.
    std::string publishSquare(const std::string& iconPath, const SquareFigures& figures, int size);

    WidePicture wide;
    CompactPicture compact;
    ReadableColours readable;
    PngEncoder encoder;
    LabelPublisher publisher;

private:
    unsigned heightChecks = 0;  // pictures since the work area was read
};
