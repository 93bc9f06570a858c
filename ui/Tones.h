#pragma once
// The popup's coloured texts and bars, one table per theme. The light page is
// the toolkit theme's own (Adwaita's #F6F5F4, or white), the dark page
// #2D2D2D: each tone is chosen so that small text keeps 4.5:1 and a bar 3:1
// against the page and against the grey track a bar is drawn on. The panel
// label keeps its own colours (draw/LoadBands), corrected for the panel by
// label/ReadableColours.

#include <string>

#include "draw/Colour.h"
#include "metrics/ProcessTable.h"
#include "ui/ViewHelpers.h"

/// Coloured texts of the pages.
enum class TextTone : unsigned char {
    memory,           // a process's memory, a GPU's name where there are several
    loadLight,        // a process's CPU below 50 %
    loadBusy,         // … below 100 %
    loadHeavy,        // … from 100 % (several threads)
    quiet,            // pid, user, the row's position
    coresHeading,     // "CPU Cores", "Physical cores"
    siblingsHeading,  // "Logical cores"
    temperatureCool,  // below 50 °C
    temperatureWarm,  // 50 to 80 °C
    temperatureHot,   // above 80 °C
};
inline constexpr int kTextToneCount = 10;

/// Fills of the CPU and GPU bars.
enum class BarTone : unsigned char { cyan, blue, purple, green, yellow, orange };
inline constexpr int kBarToneCount = 6;

/// The text tone's colour in the light or the dark theme.
Rgb text_tone(TextTone tone, bool dark);
/// The bar tone's colour in the light or the dark theme.
Rgb bar_tone(BarTone tone, bool dark);

/// A CPU bar's tone by the load bands of the label's bars: cyan, blue, purple for a core's first
/// thread, green, yellow, orange for a sibling.
BarTone cpu_bar_tone(double usage, bool sibling);
/// The tone of a process's CPU figure by its band: light, busy, heavy.
TextTone process_load_tone(double percent);
/// The tone of a temperature: cool, warm, hot.
TextTone temperature_tone(double celsius);

/// The style with the tone's colour in the theme.
TextStyle toned(TextStyle style, TextTone tone, bool dark);
/// The process table cell's style for its column's tone (the CPU figure's band from `figure`); plain
/// cells keep the theme's text colour.
TextStyle cell_style(const TextStyle& plain, CellTone tone, double figure, bool dark);
