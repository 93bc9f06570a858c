#include "settings/SettingsFile.h"

#include <array>
#include <charconv>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "settings/Settings.h"

namespace {

constexpr std::string_view generalSection = "general";
constexpr std::string_view itemsSection = "items";
constexpr std::string_view colorsSection = "colors";

// The keys of [general], in the order they are written.
enum class GeneralKey {
    useIcons, autostart, language, theme, panelStyle, selectedGPU, selectedNetwork,
    cpuWarning, temperatureWarning, memoryWarning, swapWarning, temperatureHideBelow, notifications,
    graphWidth, squareShows,
};
constexpr std::array<std::pair<GeneralKey, std::string_view>, 15> generalKeys = {{
    {GeneralKey::useIcons, "useIcons"},
    {GeneralKey::autostart, "autostart"},
    {GeneralKey::language, "language"},
    {GeneralKey::theme, "theme"},
    {GeneralKey::panelStyle, "panelStyle"},
    {GeneralKey::selectedGPU, "selectedGPU"},
    {GeneralKey::selectedNetwork, "selectedNetwork"},
    {GeneralKey::cpuWarning, warnedFigureKinds[0].key},
    {GeneralKey::temperatureWarning, warnedFigureKinds[1].key},
    {GeneralKey::memoryWarning, warnedFigureKinds[2].key},
    {GeneralKey::swapWarning, warnedFigureKinds[3].key},
    {GeneralKey::temperatureHideBelow, "temperatureHideBelow"},
    {GeneralKey::notifications, "notifications"},
    {GeneralKey::graphWidth, "graphWidth"},
    {GeneralKey::squareShows, "squareShows"},
}};
static_assert(warnedFigureKinds[0].figure == WarnedFigure::cpuPercent &&
              warnedFigureKinds[1].figure == WarnedFigure::temperature &&
              warnedFigureKinds[2].figure == WarnedFigure::memoryPercent &&
              warnedFigureKinds[3].figure == WarnedFigure::swapPercent);

constexpr std::string_view offText = "off";
constexpr std::string_view cpuGraphText = "cpuGraph";  // squareShows: the CPU graph; any other text the bars

// The warning level of a figure, by the figure's position in warnedFigureKinds.
std::size_t figureOf(GeneralKey key) {
    return static_cast<std::size_t>(key) - static_cast<std::size_t>(GeneralKey::cpuWarning);
}

// A level as the file gives it: "off", or a whole number within [lowest, highest] without anything around
// it; `fallback` for any other text, so that a mistyped level gives the usual warning rather than one that
// always or never fires.
std::optional<int> levelFrom(std::string_view value, int lowest, int highest, std::optional<int> fallback) {
    if (value == offText) return std::nullopt;
    int level = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), level);
    if (error != std::errc() || end != value.data() + value.size() || level < lowest || level > highest)
        return fallback;
    return level;
}

// A level as written: "" (left out) while at its default, so that files stay as they were for everyone who
// never changes it.
std::string levelText(std::optional<int> level, std::optional<int> fallback) {
    if (level == fallback) return {};
    return level ? std::to_string(*level) : std::string(offText);
}

const char* boolText(bool value) { return value ? "true" : "false"; }

void readGeneral(Settings& settings, GeneralKey key, std::string_view value) {
    switch (key) {
    case GeneralKey::useIcons: break;  // an old label mode's flag: nothing reads it
    case GeneralKey::autostart: settings.autostart = value == "true"; break;
    case GeneralKey::language: settings.language = value; break;
    case GeneralKey::theme: settings.theme = theme_from_name(value); break;
    case GeneralKey::panelStyle: settings.panelStyle = panel_style_from_name(value); break;
    case GeneralKey::selectedGPU: settings.selectedGPU = value; break;
    case GeneralKey::selectedNetwork: settings.selectedNetwork = value; break;
    case GeneralKey::cpuWarning:
    case GeneralKey::temperatureWarning:
    case GeneralKey::memoryWarning:
    case GeneralKey::swapWarning: {
        const WarnedFigureKind& kind = warnedFigureKinds[figureOf(key)];
        settings.warningLevels[figureOf(key)] = levelFrom(value, kind.lowest, kind.highest, kind.defaultLevel);
        break;
    }
    case GeneralKey::temperatureHideBelow:
        settings.temperatureHideBelow = levelFrom(value, hideBelowLowest, hideBelowHighest, std::nullopt);
        break;
    case GeneralKey::notifications: settings.notifications = value == "true"; break;
    // "off" or a width out of bounds is not a width: the default, as for a mistyped level.
    case GeneralKey::graphWidth:
        settings.graphWidth = levelFrom(value, graphWidthLowest, graphWidthHighest, graphWidthDefault)
                                  .value_or(graphWidthDefault);
        break;
    case GeneralKey::squareShows: settings.squareCpuGraph = value == cpuGraphText; break;
    }
}

// The value written for a [general] key; empty for the optional keys that are left out.
std::string generalValue(const Settings& settings, GeneralKey key) {
    switch (key) {
    // Written as it always was, so that the file keeps its shape; the label is always a picture now.
    case GeneralKey::useIcons: return boolText(false);
    case GeneralKey::autostart: return boolText(settings.autostart);
    case GeneralKey::language: return settings.language;
    case GeneralKey::theme: return std::string(theme_name(settings.theme));
    // Left out while automatic, so that files stay as they were for everyone who never changes it.
    case GeneralKey::panelStyle:
        if (settings.panelStyle == PanelStyleSetting::automatic) return {};
        return std::string(panel_style_name(settings.panelStyle));
    case GeneralKey::selectedGPU: return settings.selectedGPU;
    case GeneralKey::selectedNetwork: return settings.selectedNetwork;
    case GeneralKey::cpuWarning:
    case GeneralKey::temperatureWarning:
    case GeneralKey::memoryWarning:
    case GeneralKey::swapWarning:
        return levelText(settings.warningLevels[figureOf(key)], warnedFigureKinds[figureOf(key)].defaultLevel);
    case GeneralKey::temperatureHideBelow: return levelText(settings.temperatureHideBelow, std::nullopt);
    // Left out while off, as the levels are.
    case GeneralKey::notifications: return settings.notifications ? boolText(true) : std::string();
    // Both left out at their defaults, as the levels are.
    case GeneralKey::graphWidth: return levelText(settings.graphWidth, graphWidthDefault);
    case GeneralKey::squareShows: return settings.squareCpuGraph ? std::string(cpuGraphText) : std::string();
    }
    return {};
}

// A file's entries by section and key; the order of [items] is one more entry, under the key "" (its keys,
// each ended by '\n').
using Entries = std::map<std::pair<std::string, std::string>, std::string>;

// Calls each(section, key, value) for every "key=value" line, in the file's order. Blank lines, '#'
// comments and lines without '=' are skipped; a '[' line starts a section named up to its ']' (without a
// ']', the rest of the line). read() and the hand-edit merge both split through here, so they never
// disagree on what a line means.
template <typename Each>
void for_each_entry(std::string_view text, Each each) {
    std::string_view section;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            std::string_view rest = line.substr(1);
            section = rest.substr(0, rest.find(']'));
            continue;
        }
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        each(section, line.substr(0, equals), line.substr(equals + 1));
    }
}

// A key set twice keeps the value read() keeps (the first of an item, else the last).
Entries entries_of(std::string_view text) {
    Entries entries;
    for_each_entry(text, [&](std::string_view section, std::string_view key, std::string_view value) {
        if (section != itemsSection) {
            entries[{std::string(section), std::string(key)}] = value;
        } else if (!key.empty() &&
                   entries.emplace(std::make_pair(std::string(section), std::string(key)), value).second) {
            entries[{std::string(section), ""}].append(key).append("\n");
        }
    });
    return entries;
}

const std::string* find_entry(const Entries& entries, const Entries::key_type& key) {
    auto found = entries.find(key);
    return found == entries.end() ? nullptr : &found->second;
}

}  // namespace

namespace settings_file {

std::string text(const Settings& settings) {
    std::string out = "[" + std::string(generalSection) + "]\n";
    for (const auto& [key, name] : generalKeys) {
        std::string value = generalValue(settings, key);
        // theme, useIcons and autostart are always written; the others only when set.
        if (value.empty() && key != GeneralKey::theme) continue;
        out.append(name).append("=").append(value).append("\n");
    }
    out.append("\n[").append(itemsSection).append("]\n");
    for (const MenuBarItem& item : settings.items)
        out.append(itemTypeToString(item.type)).append("=").append(boolText(item.enabled)).append("\n");
    out.append("\n[").append(colorsSection).append("]\n");
    for (const auto& [key, value] : settings.colors) out.append(key).append("=").append(value).append("\n");
    return out;
}

void read(std::string_view text, Settings& settings) {
    settings.items.clear();
    for_each_entry(text, [&](std::string_view section, std::string_view key, std::string_view value) {
        if (section == generalSection) {
            for (const auto& [known, name] : generalKeys)
                if (key == name) readGeneral(settings, known, value);
        } else if (section == itemsSection) {
            // Every line used to become a label segment: thousands of them made a picture wider than
            // cairo can draw. So each kind counts once, and a key that names none is no kind at all.
            const MenuBarItemKind* kind = findItemKindByKey(key);
            if (!kind) return;
            bool listed = false;
            for (const MenuBarItem& item : settings.items) listed = listed || item.type == kind->type;
            if (!listed) settings.items.push_back({kind->type, value == "true"});
        } else if (section == colorsSection) {
            settings.colors[std::string(key)] = value;
        }
    });
}

std::string merge(std::string_view base, std::string_view ours, std::string_view theirs) {
    const Entries before = entries_of(base);
    const Entries after = entries_of(ours);
    Entries merged = entries_of(theirs);
    for (const Entries* side : {&before, &after}) {
        for (const auto& [key, value] : *side) {
            const std::string* was = find_entry(before, key);
            const std::string* now = find_entry(after, key);
            if (was && now && *was == *now) continue;
            if (now) merged[key] = *now;
            else merged.erase(key);
        }
    }
    std::string out;
    const std::string* section = nullptr;
    std::string_view order;  // the [items] keys written already, in the merged order
    for (const auto& [key, value] : merged) {
        if (!section || *section != key.first) out.append("[").append(key.first).append("]\n");
        section = &key.first;
        if (key.first != itemsSection) {
            out.append(key.second).append("=").append(value).append("\n");
        } else if (key.second.empty()) {
            // The order entry sorts first in its section: the items it names, then any others.
            order = value;
            for (std::string_view rest = value; !rest.empty();) {
                const std::string_view item = rest.substr(0, rest.find('\n'));
                rest.remove_prefix(item.size() + 1);
                if (const std::string* enabled = find_entry(merged, {key.first, std::string(item)}))
                    out.append(item).append("=").append(*enabled).append("\n");
            }
        } else if (order.find(key.second + "\n") != 0 && order.find("\n" + key.second + "\n") == std::string_view::npos) {
            out.append(key.second).append("=").append(value).append("\n");
        }
    }
    return out;
}

}  // namespace settings_file
