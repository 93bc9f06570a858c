/*
 * Turns settings and figures into label content coloured for the panel, then draws, encodes and
 * publishes it as an icon. The wide and square paths share one colour memory, encoder and
 * publisher. followPanel comes before the wide drawing, which needs a height of at least 1.
 */
#include "label/PanelLabel.h"

#include "label/LabelSegments.h"
#include "panel/PanelDisplay.h"

std::vector<LabelSegment> PanelLabel::segments(const Settings& settings, const SystemInfo& info, bool darkPanel) {
    const Rgb background = panel_background(darkPanel);
    static const Rgb caption = parse_colour("#4090FF");
    // Kept in the wide picture, not in the segments: without this call before publishWide,
    // captions keep the previous panel's shade.
    wide.captionColour = readable.rgb(caption, background);
    return label_segments(settings, info, &background, &readable);
}

SquareFigures PanelLabel::squareFigures(const Settings& settings, const SystemInfo& info, bool textShown,
                                        bool darkPanel) {
    return square_figures(settings, info, textShown, panel_background(darkPanel), &readable);
}

void PanelLabel::followPanel() {
    // A height below 1 short-circuits the count, so the first read leaves it at 0; the next four
    // calls skip and the fifth reads.
    if (wide.panelHeight < 1 || ++heightChecks % 5 == 0) wide.followPanelHeight(panel_height_of_display());
}

std::string PanelLabel::publishWide(const std::string& iconPath, const std::vector<LabelSegment>& segments,
                                    const std::vector<CoreUsage>& cores) {
    return publisher.publish(iconPath, encoder.encode(wide.draw(segments, cores)));
}

std::string PanelLabel::publishSquare(const std::string& iconPath, const SquareFigures& figures, int size) {
    // Fresh names: these hosts keep pictures by name, and would show the first two for ever.
    return publisher.publish(iconPath, encoder.encode(compact.draw(figures, size)), true);
}
