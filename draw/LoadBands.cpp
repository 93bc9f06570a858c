#include "draw/LoadBands.h"

namespace {

// One row per band, light to heavy.
struct BandColours {
    Rgb firstThread;
    Rgb sibling;
};
constexpr BandColours bandColours[] = {
    {{0.0, 0.8, 0.8}, {0.2, 0.8, 0.2}},  // cyan, green
    {{0.2, 0.4, 1.0}, {0.9, 0.8, 0.0}},  // blue, yellow
    {{0.6, 0.2, 0.8}, {1.0, 0.6, 0.0}},  // purple, orange
};

}  // namespace

int load_band(double percent, const LoadBands& bands) {
    return percent < bands.busy ? 0 : percent < bands.heavy ? 1 : 2;
}

Rgb cpu_bar_colour(double usage, bool sibling) {
    const BandColours& band = bandColours[load_band(usage, cpuBarBands)];
    return sibling ? band.sibling : band.firstThread;
}
