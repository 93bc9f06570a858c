#include "settings/SettingsFile.h"

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/Directories.h"
#include "platform/FileRead.h"
#include "platform/FileWrite.h"
#include "settings/Settings.h"

namespace {

constexpr std::string_view generalSection = "general";
constexpr std::string_view itemsSection = "items";
constexpr std::string_view colorsSection = "colors";

// The keys of [general], in the order they are written.
enum class GeneralKey { useIcons, autostart, language, theme, panelStyle, selectedGPU, selectedNetwork };
constexpr std::array<std::pair<GeneralKey, std::string_view>, 7> generalKeys = {{
    {GeneralKey::useIcons, "useIcons"},
    {GeneralKey::autostart, "autostart"},
    {GeneralKey::language, "language"},
    {GeneralKey::theme, "theme"},
    {GeneralKey::panelStyle, "panelStyle"},
    {GeneralKey::selectedGPU, "selectedGPU"},
    {GeneralKey::selectedNetwork, "selectedNetwork"},
}};

constexpr std::array<std::string_view, 3> themes = {"auto", "dark", "light"};
constexpr std::array<std::string_view, 3> panelStyles = {"auto", "wide", "compact"};

// The value when it is one of `known`, else the first of them (the default).
template <std::size_t N>
std::string oneOf(std::string_view value, const std::array<std::string_view, N>& known) {
    for (std::string_view k : known)
        if (value == k) return std::string(value);
    return std::string(known.front());
}

const char* boolText(bool value) { return value ? "true" : "false"; }

void readGeneral(Settings& settings, GeneralKey key, std::string_view value) {
    switch (key) {
    case GeneralKey::useIcons: break;  // an old label mode's flag: nothing reads it
    case GeneralKey::autostart: settings.autostart = value == "true"; break;
    case GeneralKey::language: settings.language = value; break;
    case GeneralKey::theme: settings.theme = oneOf(value, themes); break;
    case GeneralKey::panelStyle: settings.panelStyle = oneOf(value, panelStyles); break;
    case GeneralKey::selectedGPU: settings.selectedGPU = value; break;
    case GeneralKey::selectedNetwork: settings.selectedNetwork = value; break;
    }
}

// The value written for a [general] key; empty for the optional keys that are left out.
std::string generalValue(const Settings& settings, GeneralKey key) {
    switch (key) {
    // Written as it always was, so that the file keeps its shape; the label is always a picture now.
    case GeneralKey::useIcons: return boolText(false);
    case GeneralKey::autostart: return boolText(settings.autostart);
    case GeneralKey::language: return settings.language;
    case GeneralKey::theme: return settings.theme;
    // Left out while automatic, so that files stay as they were for everyone who never changes it.
    case GeneralKey::panelStyle: return settings.panelStyle == "auto" ? std::string() : settings.panelStyle;
    case GeneralKey::selectedGPU: return settings.selectedGPU;
    case GeneralKey::selectedNetwork: return settings.selectedNetwork;
    }
    return {};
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
    std::string_view section;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            std::string_view rest = line.substr(1);
            section = rest.substr(0, rest.find(']'));  // without a ']', the rest of the line
            continue;
        }
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        std::string_view key = line.substr(0, equals);
        std::string_view value = line.substr(equals + 1);

        if (section == generalSection) {
            for (const auto& [known, name] : generalKeys)
                if (key == name) readGeneral(settings, known, value);
        } else if (section == itemsSection) {
            // Every line used to become a label segment: thousands of them made a picture wider than
            // cairo can draw. So each kind counts once, and a key that names none is no kind at all.
            const MenuBarItemKind* kind = findItemKindByKey(key);
            if (!kind) continue;
            bool listed = false;
            for (const MenuBarItem& item : settings.items) listed = listed || item.type == kind->type;
            if (!listed) settings.items.push_back({kind->type, value == "true"});
        } else if (section == colorsSection) {
            settings.colors[std::string(key)] = value;
        }
    }
}

}  // namespace settings_file

void Settings::load() {
    items.clear();
    if (settingsPath.empty()) {
        std::fprintf(stderr, "Meridot: no home directory is known; running with the default settings and saving nothing\n");
        ensureAllTypes();
        return;
    }
    const std::string directory = files::directory_of(settingsPath);
    struct stat info {};
    if (::stat(directory.c_str(), &info) == 0 && !files::directory_is_ours(directory)) {
        // Another user could have made it (or can change it) and so choose what we read and where we write.
        std::fprintf(stderr, "Meridot: %s is not owned by you or is writable by others; "
                             "running with the default settings and saving nothing\n", directory.c_str());
        ensureAllTypes();
        return;
    }
    std::string content;
    const files::ReadResult result =
        files::read_regular_file(files::trusted_target(settingsPath), settings_file::maxBytes, content);
    if (result.status == files::ReadStatus::notRegular || result.status == files::ReadStatus::tooLarge)
        std::fprintf(stderr, "Meridot: %s is not a regular file of at most 1 MiB; using the default settings\n",
                     settingsPath.c_str());
    if (result.status != files::ReadStatus::ok) {
        ensureAllTypes();
        return;
    }
    settings_file::read(content, *this);
}

std::string Settings::write() const {
    if (settingsPath.empty()) return "no home directory is known";
    const std::string directory = files::directory_of(settingsPath);
    if (int error = files::make_directories(directory)) return std::strerror(error);
    if (!files::directory_is_ours(directory)) return directory + " is not owned by you or is writable by others";
    if (int error = files::replace(settingsPath, settings_file::text(*this))) return std::strerror(error);
    return {};
}

void Settings::save() {
    // The model keeps the change either way; a failed save is said, and the next change tries again.
    saveError = write();
    if (!saveError.empty())
        std::fprintf(stderr, "Meridot: settings could not be saved to %s: %s\n", settingsPath.c_str(),
                     saveError.c_str());
    if (onSaveStatus) onSaveStatus();
    if (onChanged) onChanged();
}
