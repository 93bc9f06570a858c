#include "ui/Palette.h"

#include <cmath>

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

std::string build_css(const Palette& p, double fontScale) {
    const std::string small = std::to_string(std::lround(11 * fontScale)) + "px";  // tab and quit button text
    // The window shadow is stronger on a dark background to stay visible.
    const std::string shadowFar = p.dark ? "0.45" : "0.25";
    const std::string shadowNear = p.dark ? "0.30" : "0.12";
    std::string css;
    css.reserve(3072);
    css += "window {  background-color: " + p.bg + ";  border-radius: 10px;  border: 1px solid alpha(" +
           p.fg + ", 0.15);  box-shadow: 0 8px 30px alpha(black, " + shadowFar +
           "), 0 2px 8px alpha(black, " + shadowNear + ");}";
    css += "notebook header {  background: transparent;  border: none;  padding: 4px 8px 0 8px;}";
    css += "notebook header tabs {  background: alpha(" + p.fg +
           ", 0.08);  border-radius: 7px;  padding: 2px;  min-height: 0;}";
    css += "notebook tab {  padding: 3px 10px;  margin: 0;  min-height: 0;  min-width: 0;  font-size: " + small + ";"
           "  border-radius: 6px;  border: none;  background: transparent;  color: alpha(" +
           p.fg + ", 0.65);  transition: all 150ms ease;}";
    css += "notebook tab:checked {  background: " + p.bg + ";  color: " + p.fg +
           ";  box-shadow: 0 1px 3px alpha(black, 0.12), 0 0 1px alpha(black, 0.08);}";
    css += "notebook tab:hover:not(:checked) {  color: alpha(" + p.fg + ", 0.85);  background: alpha(" +
           p.fg + ", 0.04);}";
    css += "notebook stack { background: transparent; }";
    css += ".selected-process {  background-color: alpha(" + p.accent + ", 0.2);  border-radius: 4px;}";
    css += "row:hover, .process-row:hover {  background-color: alpha(" + p.fg +
           ", 0.04);  border-radius: 4px;}";
    css += "button {  padding: 2px 8px;  min-height: 22px;  border-radius: 5px;  border: none;"
           "  background: transparent;  color: " +
           p.fg + ";  transition: background 150ms ease;}";
    css += "button label { color: " + p.fg + "; }";
    css += "button:hover  { background: alpha(" + p.fg + ", 0.08); }";
    css += "button:active { background: alpha(" + p.fg + ", 0.14); }";
    css += "separator {  background-color: alpha(" + p.fg + ", 0.1);  min-height: 1px;  margin: 2px 0;}";
    css += ".settings-btn {  padding: 4px;  min-width: 28px;  min-height: 28px;  border-radius: 6px;}";
    css += ".settings-btn-active {  background: alpha(" + p.accent +
           ", 0.15);  padding: 4px;  min-width: 28px;  min-height: 28px;  border-radius: 6px;}";
    css += ".quit-btn { color: alpha(" + p.fg + ", 0.6); font-size: " + small + "; }";
    css += ".quit-btn:hover { color: " + p.fg + "; }";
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
