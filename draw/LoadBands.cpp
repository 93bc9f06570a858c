#include "draw/LoadBands.h"

Rgb cpu_bar_colour(double usage, bool sibling) {
    const int band = usage < 50.0 ? 0 : usage < 80.0 ? 1 : 2;
    static constexpr Rgb first[] = {{0.0, 0.8, 0.8}, {0.2, 0.4, 1.0}, {0.6, 0.2, 0.8}};    // cyan, blue, purple
    static constexpr Rgb siblings[] = {{0.2, 0.8, 0.2}, {0.9, 0.8, 0.0}, {1.0, 0.6, 0.0}};  // green, yellow, orange
    return sibling ? siblings[band] : first[band];
}
