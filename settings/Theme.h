#pragma once
// The popup's theme as the user chose it: the desktop's preference, or light
// or dark whatever the desktop prefers.

#include <array>
#include <string_view>

#include "settings/NameTable.h"

enum class Theme { automatic, light, dark };

struct ThemeName {
    Theme value;
    std::string_view name;      // in the settings file: theme=<name>
    std::string_view labelKey;  // the translation key of its entry in the settings page's box
};

/// The themes in the order of the settings page's box; the first is the default.
inline constexpr std::array<ThemeName, 3> themeNames = {{
    {Theme::automatic, "auto", "settings.theme.auto"},
    {Theme::light, "light", "settings.theme.light"},
    {Theme::dark, "dark", "settings.theme.dark"},
}};

/// The stored name of a theme ("auto", "light", "dark").
constexpr std::string_view theme_name(Theme theme) { return name_in(themeNames, theme); }
/// The theme stored as exactly `name`; automatic for any other text.
constexpr Theme theme_from_name(std::string_view name) { return value_in(themeNames, name); }
