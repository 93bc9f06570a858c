#include "draw/Colour.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

Rgb parse_colour(const std::string& text) {
    const char* digits = text.c_str();
    if (*digits == '#') ++digits;
    // As "%x" reads it: blanks, a sign and a 0x prefix are accepted; no number is black.
    char* end = nullptr;
    const unsigned long number = std::strtoul(digits, &end, 16);
    const auto value = end == digits ? 0u : static_cast<std::uint32_t>(number);
    return {((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0};
}

std::string colour_text(const Rgb& colour) {
    auto byte = [](double c) { return static_cast<int>(std::lround(std::clamp(c, 0.0, 1.0) * 255)); };
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", byte(colour.red), byte(colour.green), byte(colour.blue));
    return text;
}
