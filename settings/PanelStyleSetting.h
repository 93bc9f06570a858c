#pragma once
// How the user asked the label to be presented: as the panel that shows the
// item suits, always as the wide picture, or always compact (a small picture,
// the figures as text beside it or in its title). The panel decides the rest.

#include <array>
#include <string_view>

#include "settings/NameTable.h"

enum class PanelStyleSetting { automatic, wide, compact };

struct PanelStyleName {
    PanelStyleSetting value;
    std::string_view name;      // in the settings file: panelStyle=<name>, left out for automatic
    std::string_view labelKey;  // the translation key of its entry in the settings page's box
};

/// The styles in the order of the settings page's box; the first is the default.
inline constexpr std::array<PanelStyleName, 3> panelStyleNames = {{
    {PanelStyleSetting::automatic, "auto", "settings.panel.auto"},
    {PanelStyleSetting::wide, "wide", "settings.panel.wide"},
    {PanelStyleSetting::compact, "compact", "settings.panel.compact"},
}};

/// The stored name of a style ("auto", "wide", "compact").
constexpr std::string_view panel_style_name(PanelStyleSetting style) { return name_in(panelStyleNames, style); }
/// The style stored as exactly `name`; automatic for any other text.
constexpr PanelStyleSetting panel_style_from_name(std::string_view name) { return value_in(panelStyleNames, name); }
