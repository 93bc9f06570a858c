#pragma once
// The kinds of display the panel label is made of, and the one table
// that gives each its settings key, its name in the settings view, its
// default colour and whether it is on in a new list. Conversions, loading and
// saving all go through the table.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

enum class MenuBarItemType : std::int32_t {
    cpuPercent = 0,
    cpuBars = 1,
    temperature = 2,
    gpuPercent = 3,
    networkSpeed = 4,
    memoryFree = 5,
    swapUsed = 6,
    diskSpeed = 7,
    cpuGraph = 8,
    networkGraph = 9,
    memoryGraph = 10,
};

/// One entry of the user's display list.
struct MenuBarItem {
    MenuBarItemType type = MenuBarItemType::cpuPercent;
    bool enabled = true;

    bool operator==(const MenuBarItem&) const = default;
};

/// What the program knows about one kind.
struct MenuBarItemKind {
    MenuBarItemType type;
    std::string_view key;           // in the settings file's [items] and [colors] sections
    std::string_view name;          // shown as is when nameIsKey is false, else a translation key
    bool nameIsKey;
    std::string_view defaultColor;  // "#RRGGBB"; empty when the kind has none
    bool onByDefault = true;        // listed enabled where the file does not list it
};

/// The kinds in enumeration order, which is also the default display order.
inline constexpr std::array<MenuBarItemKind, 11> menuBarItemKinds = {{
    {MenuBarItemType::cpuPercent, "cpuPercent", "CPU %", false, "#FF6EB4"},
    {MenuBarItemType::cpuBars, "cpuBars", "settings.cpuBars", true, ""},
    {MenuBarItemType::temperature, "temperature", "settings.temperature", true, "#D08020"},
    {MenuBarItemType::gpuPercent, "gpuPercent", "GPU %", false, "#FF6EB4"},
    {MenuBarItemType::networkSpeed, "networkSpeed", "settings.network", true, "#4090FF"},
    {MenuBarItemType::memoryFree, "memoryFree", "settings.memory", true, "#40E0E0"},
    {MenuBarItemType::swapUsed, "swapUsed", "settings.swap", true, "#FF6070"},
    // Off until asked for: files written before it existed must not grow a segment in the panel.
    {MenuBarItemType::diskSpeed, "diskSpeed", "settings.disk", true, "#E0A0FF", false},
    // The graphs too: they widen the label by their width each.
    {MenuBarItemType::cpuGraph, "cpuGraph", "settings.cpuGraph", true, "#FF6EB4", false},
    {MenuBarItemType::networkGraph, "networkGraph", "settings.networkGraph", true, "#4090FF", false},
    {MenuBarItemType::memoryGraph, "memoryGraph", "settings.memoryGraph", true, "#40E0E0", false},
}};

/// The table entry of a kind; nullptr for a value outside the enumeration.
const MenuBarItemKind* findItemKind(MenuBarItemType type);
/// The settings key of a kind ("cpuPercent"); "unknown" for a value outside the enumeration.
std::string itemTypeToString(MenuBarItemType type);
/// The table entry whose key is exactly `key` (case-sensitive); nullptr for any other text.
const MenuBarItemKind* findItemKindByKey(std::string_view key);
/// The kind whose key is exactly `key` (case-sensitive); cpuPercent for any other text.
MenuBarItemType stringToItemType(std::string_view key);
/// The name the settings view shows, translated now where the kind's name is translated; "?" when unknown.
std::string itemTypeDisplayName(MenuBarItemType type);
