#pragma once
// The desktop entry that starts Meridot at login, in the freedesktop
// autostart directory HOME/.config/autostart.

#include <string>
#include <string_view>

namespace autostart {

/// The command as a desktop entry's Exec value: quoted when it holds a reserved character, with '%'
/// doubled and the string-value escapes (\\, \n, \t, \r) applied on top.
std::string exec_value(std::string_view command);
/// The seven lines of the entry that runs `command`, each ended by '\n'.
std::string entry_text(std::string_view command);
/// HOME/.config/autostart/Meridot.desktop; "" without HOME.
std::string entry_path();

}  // namespace autostart
