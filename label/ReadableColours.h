#pragma once
// Colours that stay readable on the panel they are drawn on. The default
// label colours were chosen for dark panels; on a light one (Xfce's and
// KDE's defaults) several of them fall far below the 4.5:1 contrast that
// small text needs. A colour the user chose is drawn as chosen.

#include <string>
#include <vector>

#include "draw/Colour.h"

/// WCAG relative luminance of a colour, 0 (black) to 1 (white).
double relative_luminance(const Rgb& colour);
/// WCAG contrast ratio of two colours, 1 to 21.
double contrast_ratio(const Rgb& a, const Rgb& b);
/// The colour itself when it has `minimum` contrast against `background`, else the nearest shade of it
/// (mixed toward black on a light background, toward white on a dark one) that has.
Rgb readable_on(const Rgb& colour, const Rgb& background, double minimum = 4.5);
/// readable_on remembered: the label asks for the same few colours on every picture, and each try of a
/// shade costs six pow() calls. What the calls return stays valid until the next call.
class ReadableColours {
public:
    /// readable_on of the colour as "#RRGGBB"; a text that is no colour reads as black, as parse_colour has it.
    const std::string& hex(const std::string& colour, const Rgb& background);
    /// readable_on of the colour.
    const Rgb& rgb(const Rgb& colour, const Rgb& background);

private:
    struct Entry {
        Rgb colour, background, readable;
        std::string readableText;
    };
    // The entry of the colour on the background, made when there is none.
    const Entry& find(const Rgb& colour, const Rgb& background);
    std::vector<Entry> entries;
};

/// The background of a light or a dark panel as the common themes draw it.
Rgb panel_background(bool dark);
/// Whether a colour, drawn as it is, has less than 4.5:1 against the light or the dark panel: the
/// user's own colours are never changed, so the Settings page says so beside the colour instead.
bool hard_to_read_on_panel(const Rgb& colour, bool darkPanel);
