#include "ui/Tones.h"

#include <array>
#include <cmath>
#include <cstddef>

#include "draw/LoadBands.h"

namespace {

struct Pair {
    const char* light;
    const char* dark;
};

// In TextTone's order. The dark column keeps the figures' first colours where they already read on
// #2D2D2D; the light one is the same hue taken down until it reads on #F6F5F4.
constexpr Pair textTones[kTextToneCount] = {
    {"#00777D", "#00CCCC"},  // memory: cyan
    {"#26792B", "#33CC33"},  // light load: green
    {"#8A6100", "#E6CC00"},  // busy: yellow (amber on light)
    {"#C01C28", "#FF6B6B"},  // heavy: red
    {"#686868", "#AAAAAA"},  // quiet: grey
    {"#00777D", "#00CCCC"},  // cores heading: cyan
    {"#3B7A1E", "#66CC33"},  // siblings heading: green
    {"#26792B", "#4CAF50"},  // cool: green
    {"#A84B00", "#FF9800"},  // warm: orange
    {"#C01C28", "#FF6B6B"},  // hot: red
};

// In BarTone's order.
constexpr Pair barTones[kBarToneCount] = {
    {"#00878C", "#00CCCC"},  // cyan
    {"#1C71D8", "#62A0EA"},  // blue
    {"#813D9C", "#C88DE0"},  // purple
    {"#2E8B32", "#33CC33"},  // green
    {"#946C00", "#E6CC00"},  // yellow
    {"#C64600", "#FF9900"},  // orange
};

// Parsed once: the CPU page asks for a bar's colour on every paint of every bar.
template <std::size_t N>
std::array<std::array<Rgb, 2>, N> parsed(const Pair (&pairs)[N]) {
    std::array<std::array<Rgb, 2>, N> all{};
    for (std::size_t i = 0; i < N; ++i) all[i] = {parse_colour(pairs[i].light), parse_colour(pairs[i].dark)};
    return all;
}

guint16 channel(double c) { return static_cast<guint16>(std::lround(c * 0xFFFF)); }

}  // namespace

Rgb text_tone(TextTone tone, bool dark) {
    static const auto colours = parsed(textTones);
    return colours[static_cast<std::size_t>(tone)][dark ? 1 : 0];
}

Rgb bar_tone(BarTone tone, bool dark) {
    static const auto colours = parsed(barTones);
    return colours[static_cast<std::size_t>(tone)][dark ? 1 : 0];
}

BarTone cpu_bar_tone(double usage, bool sibling) {
    static constexpr BarTone firstThread[] = {BarTone::cyan, BarTone::blue, BarTone::purple};
    static constexpr BarTone siblings[] = {BarTone::green, BarTone::yellow, BarTone::orange};
    const int band = load_band(usage, cpuBarBands);
    return sibling ? siblings[band] : firstThread[band];
}

TextTone process_load_tone(double percent) {
    static constexpr TextTone bands[] = {TextTone::loadLight, TextTone::loadBusy, TextTone::loadHeavy};
    return bands[load_band(percent, processCpuBands)];
}

TextTone temperature_tone(double celsius) {
    if (celsius < 50) return TextTone::temperatureCool;
    if (celsius > 80) return TextTone::temperatureHot;
    return TextTone::temperatureWarm;
}

TextStyle toned(TextStyle style, TextTone tone, bool dark) {
    const Rgb colour = text_tone(tone, dark);
    style.coloured = true;
    style.red = channel(colour.red);
    style.green = channel(colour.green);
    style.blue = channel(colour.blue);
    return style;
}

TextStyle cell_style(const TextStyle& plain, CellTone tone, double figure, bool dark) {
    switch (tone) {
        case CellTone::memory: return toned(plain, TextTone::memory, dark);
        case CellTone::quiet: return toned(plain, TextTone::quiet, dark);
        case CellTone::load: return toned(plain, process_load_tone(figure), dark);
        case CellTone::plain: break;
    }
    return plain;
}
