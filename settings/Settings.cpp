/*
 * Holds the user's settings and keeps them in step with one text file. Each setter changes the
 * model and calls save(), which merges that change with edits made to the file meanwhile, writes
 * the result and then runs the callbacks. Three members carry the bookkeeping: fileText is the
 * text last read or written, acceptedText the model as of the last load or save, and fileStamp
 * tells whether the file has changed since. An empty settingsPath means running on defaults
 * without saving.
 */
#include "settings/Settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Directories.h"
#include "platform/FileRead.h"
#include "platform/FileWrite.h"
#include "i18n/L10n.h"
#include "settings/Autostart.h"
#include "settings/SettingsFile.h"

Settings::Settings() {
    const std::string dir = configDir();
    if (!dir.empty()) settingsPath = dir + "/settings.conf";
    load();
}

std::string Settings::configDir() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config) return std::string(config) + "/Meridot";
    // Never a shared directory such as /tmp: another user could make it first and plant a link there.
    const std::string home = files::home_directory();
    return home.empty() ? std::string() : home + "/.config/Meridot";
}

const std::map<MenuBarItemType, std::string>& Settings::defaultColors() {
    // Built once, at the first call. Kinds without a default colour are left out, so hexColor()
    // falls through to white for them.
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
        // Missing kinds go to the end, which leaves the order the user chose untouched.
        if (!present) items.push_back({kind.type, kind.onByDefault});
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
    // `to` is the item's final index, also when moving down: with A B C D, moving 0 to 2 erases A,
    // leaving B C D, and inserts it at 2, giving B C A D.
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

std::string Settings::readText() {
    fileStamp = {};
    if (settingsPath.empty()) {
        std::fprintf(stderr, "Meridot: no home directory is known; running with the default settings and saving nothing\n");
        return {};
    }
    const std::string directory = files::directory_of(settingsPath);
    const std::string target = files::trusted_target(settingsPath);
    struct stat info {};
    if (::stat(directory.c_str(), &info) == 0 && !files::directory_is_ours(directory)) {
        // Another user could have made it (or can change it) and so choose what we read and where we write.
        std::fprintf(stderr, "Meridot: %s is not owned by you or is writable by others; "
                             "running with the default settings and saving nothing\n", directory.c_str());
        fileStamp = files::file_stamp(target);  // so that it is not taken for a hand edit at every save
        return {};
    }
    std::string content;
    const files::ReadResult result = files::read_regular_file(target, settings_file::maxBytes, content);
    fileStamp = result.stamp;
    if (result.status == files::ReadStatus::notRegular || result.status == files::ReadStatus::tooLarge)
        std::fprintf(stderr, "Meridot: %s is not a regular file of at most 1 MiB; using the default settings\n",
                     settingsPath.c_str());
    return content;
}

void Settings::load() {
    takeText(readText());
    // Both hold the model written out again, not the file's raw text, so that save() compares
    // texts of the same form.
    fileText = acceptedText = settings_file::text(*this);
}

void Settings::takeText(std::string_view text) {
    // The default constructor calls load(), which would lead back here without end. Starting from
    // a fresh object also means that a setting absent from the text does not keep its earlier
    // value.
    Settings fresh{Unread{}};
    settings_file::read(text, fresh);
    fresh.ensureAllTypes();
    // The assignment at the end replaces the whole object, so whatever the text does not hold has
    // to be carried over here. A new member that is not stored in the file needs a line too, or
    // each load and save resets it.
    fresh.onChanged = std::move(onChanged);
    fresh.onThemeChanged = std::move(onThemeChanged);
    fresh.onSaveStatus = std::move(onSaveStatus);
    fresh.settingsPath = std::move(settingsPath);
    fresh.saveError = std::move(saveError);
    fresh.reread = reread;
    fresh.fileText = std::move(fileText);
    fresh.acceptedText = std::move(acceptedText);
    fresh.fileStamp = fileStamp;
    *this = fresh;
}

bool Settings::changedOnDisk() const {
    return !settingsPath.empty() && files::file_stamp(files::trusted_target(settingsPath)) != fileStamp;
}

// Returns the reason for a failure, or an empty string on success. fileText and fileStamp move on
// only after the replacement has succeeded, so after a failure the unsaved change still differs
// from fileText and the next save() includes it.
std::string Settings::write(const std::string& text) {
    if (settingsPath.empty()) return "no home directory is known";
    const std::string directory = files::directory_of(settingsPath);
    if (int error = files::make_directories(directory)) return std::strerror(error);
    if (!files::directory_is_ours(directory)) return directory + " is not owned by you or is writable by others";
    files::FileStamp written;
    if (int error = files::replace(settingsPath, text, &written)) return std::strerror(error);
    fileText = text;
    fileStamp = written;
    return {};
}

void Settings::save() {
    // These three copies must be taken before load(), which overwrites the model, fileText and
    // acceptedText.
    const std::string base = fileText;
    const std::string ours = settings_file::text(*this);
    const std::string before = acceptedText;
    // A hand edit made while we run would be lost to the next save: the file is read again, and what this
    // run changed since it was last read or written goes over it.
    reread = changedOnDisk();
    if (reread) load();
    // Equal to `base` when the file was not read again.
    const std::string theirs = fileText;
    takeText(settings_file::merge(base, ours, theirs));
    const std::string text = settings_file::text(*this);
    if (text.size() > settings_file::maxBytes) {
        // The next start would refuse the file and run with the defaults: the change is taken back instead.
        takeText(settings_file::merge(base, before, theirs));
        saveError = L10n::tr("settings.saveTooLarge");
        reread = true;
    } else {
        // The model keeps the change either way; a failed save is said, and the next change tries again.
        saveError = write(text);
    }
    // Updated after a failed write too, unlike fileText: it records what the model holds, not what
    // the file holds.
    acceptedText = settings_file::text(*this);
    if (!saveError.empty())
        std::fprintf(stderr, "Meridot: settings could not be saved to %s: %s\n", settingsPath.c_str(),
                     saveError.c_str());
    // Called last, after success and failure alike, so the callbacks see the final model and
    // saveError.
    if (onSaveStatus) onSaveStatus();
    if (onChanged) onChanged();
}

void Settings::setAutostart(bool enabled) {
    autostart = enabled;
    save();
    // The member of the same name does not get in the way: before `::` only namespaces, types and
    // the like are looked up. The desktop entry is handled even when the save failed.
    autostart::write_entry(enabled);
}
