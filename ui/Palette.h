#pragma once
// Theme colours, the stylesheet they generate, and the process-wide flag that
// tells drawing code whether the dark palette is in force.

#include <string>

/// The popup's theme colours. Each colour is inserted into the stylesheet as
/// written, so it may be a hex colour or a colour the toolkit theme defines.
struct Palette {
    bool dark = false;   // selects the stronger window shadows
    std::string bg;      // window background
    std::string fg;      // text, and the base of most translucent tints
    std::string accent;  // selected process row, active settings button
    std::string base;    // background of an enabled settings row

    /// The light palette: every colour deferred to the installed toolkit theme.
    static Palette light();
    /// The dark palette: fixed colours (foreground "#EAEAEA").
    static Palette dark_();
};

/// The complete application stylesheet for the palette, as one line of text.
std::string build_css(const Palette& palette);

/// Records whether the dark palette is in force.
void set_active_dark(bool dark);
/// Whether the dark palette is in force; false until set.
bool active_dark();
