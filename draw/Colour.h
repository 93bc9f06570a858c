#pragma once
// The one colour model: components between 0 and 1, read from the texts of
// the settings file as the toolkit's colour button reads them, and written
// as "#RRGGBB".

#include <string>

/// A colour's components between 0 and 1.
struct Rgb {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    bool operator==(const Rgb&) const = default;
};

/// The colour a text names, as gdk_rgba_parse reads it: "#RGB", "#RRGGBB" (either case), the longer hex forms,
/// "rgb(…)", "rgba(…)" (alpha dropped) and the X11 names ("red"). A text that is no colour ("", "#12345",
/// "4090FF" without its '#', a trailing blank) gives black.
Rgb parse_colour(const std::string& text);

/// "#RRGGBB" (capital digits) of a colour: each component clamped to 0…1 and rounded to the nearest of
/// 0…255, as gdk_rgba_to_string rounds, so that 0.5 is 0x80 and parse_colour of the text gives the colour back
/// for every colour it read.
std::string colour_text(const Rgb& colour);
