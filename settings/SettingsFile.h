#pragma once
// settings.conf as text. These functions touch no file, so that tests of the
// format need none; the file itself is read and replaced through platform/FileRead and platform/FileWrite.

#include <cstddef>
#include <string>
#include <string_view>

class Settings;

namespace settings_file {

/// The longest settings file that is read, in bytes: a real one is well under a kilobyte.
inline constexpr std::size_t maxBytes = 1024 * 1024;

/// The whole file as save() writes it: [general], [items], [colors], each line ended by '\n'.
std::string text(const Settings& settings);
/// Applies a file's text as load() reads it: items are emptied first, then each known kind is listed once,
/// in the order and with the value of its first [items] line (unknown keys are ignored); other members
/// change only where a line sets them. Lines split at '\n' only; nothing is trimmed.
void read(std::string_view text, Settings& settings);
/// Three texts of a file merged: `theirs` with every entry that `ours` changed from `base` taken as `ours` has
/// it (set, changed or left out), the others as `theirs` has them. An entry is one key of a section; the
/// order of [items] is one more. Comments and lines without '=' are dropped.
std::string merge(std::string_view base, std::string_view ours, std::string_view theirs);

}  // namespace settings_file
