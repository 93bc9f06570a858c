#include "settings/SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <utility>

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
    case GeneralKey::useIcons: settings.useIcons = value == "true"; break;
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
    case GeneralKey::useIcons: return boolText(settings.useIcons);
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

std::string directoryOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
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
            settings.items.push_back({stringToItemType(key), value == "true"});
        } else if (section == colorsSection) {
            settings.colors[std::string(key)] = value;
        }
    }
}

bool write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool make_directories(const std::string& path) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (!part.empty()) ::mkdir(part.c_str(), 0700);
        if (slash == std::string::npos) break;
    }
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string resolve_links(const std::string& path) {
    std::string current = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        std::array<char, 4096> buffer{};
        ssize_t length = ::readlink(current.c_str(), buffer.data(), buffer.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return current;
        std::string target(buffer.data(), static_cast<std::size_t>(length));
        current = target.front() == '/' ? target : directoryOf(current) + "/" + target;
    }
    return path;  // a loop of links: replace the link itself
}

bool replace(const std::string& path, std::string_view content) {
    const std::string target = resolve_links(path);
    const std::string directory = directoryOf(target);
    std::size_t slash = target.rfind('/');
    const std::string temporary =
        directory + "/." + (slash == std::string::npos ? target : target.substr(slash + 1)) + ".new";

    // Only one instance runs per user, so a fixed name is enough; a leftover of a save that was
    // cut short is removed first, and whatever sits there is never followed.
    ::unlink(temporary.c_str());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);

    bool ok = write_all(fd, content) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    // Make the rename itself durable: a power cut after this leaves the new file.
    int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

}  // namespace settings_file

void Settings::load() {
    std::FILE* file = std::fopen(settingsPath.c_str(), "rb");
    if (!file) {
        items.clear();
        ensureAllTypes();
        return;
    }
    std::string content;
    std::array<char, 4096> buffer{};
    for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0;)
        content.append(buffer.data(), got);
    std::fclose(file);
    settings_file::read(content, *this);
}

void Settings::save() {
    if (settings_file::make_directories(directoryOf(settingsPath)))
        settings_file::replace(settingsPath, settings_file::text(*this));
    if (onChanged) onChanged();
}
