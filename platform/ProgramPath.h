#pragma once
// The running program's own file, for what starts it again: the language
// restart, the autostart entry when the login shell cannot find it by name,
// and the icons installed beside it.

#include <string>

/// The absolute path of the running executable (the target of /proc/self/exe); "" when it cannot be read.
std::string program_path();
