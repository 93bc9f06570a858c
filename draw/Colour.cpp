#include "draw/Colour.h"

#include <gdk/gdk.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "#RGB" and "#RRGGBB", the forms the settings file holds, without a call into the toolkit: the label reads
// its colours on every picture. The components are the very doubles gdk_rgba_parse gives (n / 255, one digit
// d standing for d × 17). False for any other text.
bool parseHex(const std::string& text, Rgb& out) {
    if ((text.size() != 4 && text.size() != 7) || text[0] != '#') return false;
    const bool shortForm = text.size() == 4;
    int components[3];
    for (int i = 0; i < 3; ++i) {
        if (shortForm) {
            const int d = hexDigit(text[1 + i]);
            if (d < 0) return false;
            components[i] = d * 17;
        } else {
            const int high = hexDigit(text[1 + 2 * i]), low = hexDigit(text[2 + 2 * i]);
            if (high < 0 || low < 0) return false;
            components[i] = high * 16 + low;
        }
    }
    out = {components[0] / 255.0, components[1] / 255.0, components[2] / 255.0};
    return true;
}

}  // namespace

Rgb parse_colour(const std::string& text) {
    Rgb colour;
    if (parseHex(text, colour)) return colour;
    GdkRGBA parsed{};
    if (!gdk_rgba_parse(&parsed, text.c_str())) return {};
    return {parsed.red, parsed.green, parsed.blue};
}

std::string colour_text(const Rgb& colour) {
    // A component that is no number counts as 0.
    auto byte = [](double c) { return std::isfinite(c) ? static_cast<int>(std::lround(std::clamp(c, 0.0, 1.0) * 255)) : 0; };
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", byte(colour.red), byte(colour.green), byte(colour.blue));
    return text;
}
