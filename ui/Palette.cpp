#include "ui/Palette.h"

namespace {
bool& darkFlag() {
    static bool dark = false;
    return dark;
}
}  // namespace

Palette Palette::light() {
    return {false, "@theme_bg_color", "@theme_fg_color", "@theme_selected_bg_color",
            "@theme_base_color"};
}

Palette Palette::dark_() { return {true, "#2D2D2D", "#EAEAEA", "#3584E4", "#3C3C3C"}; }

std::string build_css(const Palette& p) {
    // The window shadow is stronger on a dark background to stay visible.
    const std::string shadowFar = p.dark ? "0.45" : "0.25";
    const std::string shadowNear = p.dark ? "0.30" : "0.12";
    std::string css;
    css.reserve(2048);
    css += "window {  background-color: " + p.bg + ";  border-radius: 10px;  border: 1px solid alpha(" +
           p.fg + ", 0.15);  box-shadow: 0 8px 30px alpha(black, " + shadowFar +
           "), 0 2px 8px alpha(black, " + shadowNear + ");}";
    css += ".selected-process {  background-color: alpha(" + p.accent + ", 0.2);  border-radius: 4px;}";
    // Buttons are the theme's own, with its frame and fill, so that Apply, Yes, No and Kill read as
    // buttons in either theme. Only the page list is flat, as a list of places is: the page shown is
    // pressed in, in the selection's colour.
    // Compact, so that the list is no taller than a short page beside it.
    css += ".page-button {  padding: 2px 8px;  min-height: 22px;  border: none;  background: transparent;"
           "  box-shadow: none;}";
    css += ".page-button:hover { background: alpha(" + p.fg + ", 0.08); }";
    css += ".page-button:active { background: alpha(" + p.fg + ", 0.14); }";
    css += ".page-button:checked { background: alpha(" + p.accent + ", 0.25); }";
    css += ".page-button:checked:hover { background: alpha(" + p.accent + ", 0.32); }";
    // A display row's buttons keep the theme's frame at the compact size of the row, so that the whole
    // display list stays in view.
    css += ".setting-row-on button, .setting-row-off button {  padding: 1px 7px;  min-height: 22px;}";
    // Columns of figures: every digit as wide as the next, so that numbers neither jitter as they change
    // nor stand out of line in a table.
    css += ".figures { font-feature-settings: \"tnum\"; }";
    css += "separator {  background-color: alpha(" + p.fg + ", 0.1);  min-height: 1px;  margin: 2px 0;}";
    css += "scrollbar slider {  min-width: 4px;  border-radius: 4px;  background-color: alpha(" + p.fg +
           ", 0.2);}";
    css += "scrollbar slider:hover { background-color: alpha(" + p.fg + ", 0.35); }";
    css += "label { padding: 0; }";
    css += ".setting-row-on {  background-color: " + p.base + ";  border-radius: 6px;  padding: 2px 4px;}";
    css += ".setting-row-off {  background-color: alpha(" + p.base +
           ", 0.4);  border-radius: 6px;  padding: 2px 4px;  opacity: 0.7;}";
    css += "window { color: " + p.fg + "; }";
    return css;
}

void set_active_dark(bool dark) { darkFlag() = dark; }

bool active_dark() { return darkFlag(); }
