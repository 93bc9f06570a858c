#pragma once
// Colours that stay readable on the panel they are drawn on. The default
// label colours were chosen for dark panels; on a light one (Xfce's and
// KDE's defaults) several of them fall far below the 4.5:1 contrast that
// small text needs. A colour the user chose is drawn as chosen.

#include <string>

#include "app/LabelRenderer.h"

/// WCAG relative luminance of a colour, 0 (black) to 1 (white).
double relative_luminance(const Rgb& colour);
/// WCAG contrast ratio of two colours, 1 to 21.
double contrast_ratio(const Rgb& a, const Rgb& b);
/// The colour itself when it has `minimum` contrast against `background`, else the nearest shade of it
/// (mixed toward black on a light background, toward white on a dark one) that has.
Rgb readable_on(const Rgb& colour, const Rgb& background, double minimum = 4.5);
/// "#RRGGBB" of a colour.
std::string hex_of(const Rgb& colour);
/// The background of a light or a dark panel as the common themes draw it.
Rgb panel_background(bool dark);
