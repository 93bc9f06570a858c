#include "ui/Palette.h"

namespace {
bool& darkFlag() {
    static bool dark = false;
    return dark;
}
}  // namespace

void set_active_dark(bool dark) { darkFlag() = dark; }

bool active_dark() { return darkFlag(); }
