#include "settings/Settings.h"

#include <algorithm>
#include <cstdlib>

#include "platform/Directories.h"

Settings::Settings() {
    const std::string dir = configDir();
    if (!dir.empty()) settingsPath = dir + "/settings.conf";
    load();
    ensureAllTypes();
}

std::string Settings::configDir() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config) return std::string(config) + "/Meridot";
    // Never a shared directory such as /tmp: another user could make it first and plant a link there.
    const std::string home = files::home_directory();
    return home.empty() ? std::string() : home + "/.config/Meridot";
}

const std::map<MenuBarItemType, std::string>& Settings::defaultColors() {
    static const std::map<MenuBarItemType, std::string> colors = [] {
        std::map<MenuBarItemType, std::string> table;
        for (const MenuBarItemKind& kind : menuBarItemKinds)
            if (!kind.defaultColor.empty()) table.emplace(kind.type, std::string(kind.defaultColor));
        return table;
    }();
    return colors;
}

void Settings::ensureAllTypes() {
    for (const MenuBarItemKind& kind : menuBarItemKinds) {
        bool present = std::any_of(items.begin(), items.end(),
                                   [&](const MenuBarItem& item) { return item.type == kind.type; });
        if (!present) items.push_back({kind.type, true});
    }
}

void Settings::setEnabled(int index, bool enabled) {
    if (index < 0 || static_cast<std::size_t>(index) >= items.size()) return;
    items[static_cast<std::size_t>(index)].enabled = enabled;
    save();
}

void Settings::moveItem(int from, int to) {
    const auto count = static_cast<int>(items.size());
    if (from < 0 || to < 0 || from >= count || to >= count || from == to) return;
    MenuBarItem moved = items[static_cast<std::size_t>(from)];
    items.erase(items.begin() + from);
    items.insert(items.begin() + to, moved);
    save();
}

std::vector<MenuBarItemType> Settings::enabledItems() const {
    std::vector<MenuBarItemType> kinds;
    for (const MenuBarItem& item : items)
        if (item.enabled) kinds.push_back(item.type);
    return kinds;
}

std::string Settings::hexColor(MenuBarItemType type) const {
    auto stored = colors.find(itemTypeToString(type));
    if (stored != colors.end()) return stored->second;
    auto fallback = defaultColors().find(type);
    if (fallback != defaultColors().end()) return fallback->second;
    return "#FFFFFF";
}

void Settings::setColor(MenuBarItemType type, const std::string& color) {
    colors[itemTypeToString(type)] = color;
    save();
}
