#pragma once
// The one colour model: components between 0 and 1, read from and written as
// the "#RRGGBB" texts of the settings file.

#include <string>

/// A colour's components between 0 and 1.
struct Rgb {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    bool operator==(const Rgb&) const = default;
};

/// The components of "#RRGGBB" (the '#' optional); a text that starts with no hexadecimal number gives black.
/// Short forms are not expanded: "#ABC" is the number 0xABC.
Rgb parse_colour(const std::string& text);
/// "#RRGGBB" (capital digits) of a colour, each component clamped to 0…1 and rounded to the nearest of 0…255.
std::string colour_text(const Rgb& colour);
