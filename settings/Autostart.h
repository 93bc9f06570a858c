#pragma once
// The desktop entry that starts Meridot at login, in the freedesktop
// autostart directory: $XDG_CONFIG_HOME/autostart when that is an absolute
// path, else HOME/.config/autostart (where the session looks for it).

#include <string>
#include <string_view>

namespace autostart {

/// The command as a desktop entry's Exec value: quoted when it holds a reserved character, with '%'
/// doubled and the string-value escapes (\\, \n, \t, \r) applied on top.
std::string exec_value(std::string_view command);
/// The seven lines of the entry that runs `command`, each ended by '\n'.
std::string entry_text(std::string_view command);
/// $XDG_CONFIG_HOME/autostart/Meridot.desktop for an absolute XDG_CONFIG_HOME, else
/// HOME/.config/autostart/Meridot.desktop; "" with neither.
std::string entry_path();
/// Writes the entry to entry_path() (making its directory) when `enabled`, else removes it; nothing without
/// a path. The command is "Meridot" when `which` finds it, else this program's own path.
void write_entry(bool enabled);

}  // namespace autostart
