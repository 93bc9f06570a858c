#include "settings/Autostart.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/Directories.h"
#include "platform/FileWrite.h"
#include "platform/Command.h"
#include "platform/ProgramPath.h"

namespace autostart {

std::string exec_value(std::string_view command) {
    // The Desktop Entry Specification's reserved characters: an argument holding any of them is
    // quoted, and inside the quotes ", `, $ and \ take a backslash.
    constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    const bool quoted = command.find_first_of(reserved) != std::string_view::npos;
    std::string argument;
    if (quoted) argument += '"';
    for (char c : command) {
        if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\')) argument += '\\';
        argument += c;
        if (c == '%') argument += '%';  // a literal percent sign, not a field code
    }
    if (quoted) argument += '"';

    // The value is also a string: its own escapes are undone before the quoting.
    std::string value;
    for (char c : argument) {
        switch (c) {
        case '\\': value += "\\\\"; break;
        case '\n': value += "\\n"; break;
        case '\t': value += "\\t"; break;
        case '\r': value += "\\r"; break;
        default: value += c;
        }
    }
    return value;
}

std::string entry_text(std::string_view command) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Meridot\n"
           "Exec=" + exec_value(command) + "\n"
           "Hidden=false\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-enabled=true\n";
}

std::string entry_path() {
    // The XDG Base Directory rule: only an absolute XDG_CONFIG_HOME counts.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return std::string(config) + "/autostart/Meridot.desktop";
    const char* home = std::getenv("HOME");
    return home ? std::string(home) + "/.config/autostart/Meridot.desktop" : std::string();
}

void write_entry(bool enabled) {
    const std::string entry = autostart::entry_path();
    if (entry.empty()) return;  // neither an absolute XDG_CONFIG_HOME nor HOME
    if (!enabled) {
        ::unlink(entry.c_str());
        return;
    }
    files::make_directories(entry.substr(0, entry.rfind('/')));
    // The bare name when the login shell will find it; else this very program's path.
    std::string command = "Meridot";
    if (command::run("which Meridot > /dev/null").status != 0) {
        std::string self = program_path();
        if (!self.empty()) command = self;
    }
    files::replace(entry, autostart::entry_text(command));
}

}  // namespace autostart
