#pragma once
// settings.conf as text, and the file operations the settings share with the
// autostart entry. The text functions touch no file, so that tests of the
// format need none.

#include <string>
#include <string_view>

class Settings;

namespace settings_file {

/// The whole file as save() writes it: [general], [items], [colors], each line ended by '\n'.
std::string text(const Settings& settings);
/// Applies a file's text as load() reads it: items are emptied first, other members change only where a
/// line sets them. Lines split at '\n' only; nothing is trimmed.
void read(std::string_view text, Settings& settings);

/// Writes all of `content` to `fd`, going on after short writes and EINTR; false on any failure.
bool write_all(int fd, std::string_view content);
/// Creates `path` and its missing parents with mode 0700; false when it does not exist afterwards.
bool make_directories(const std::string& path);
/// The file a path finally names after following symbolic links (at most 40); `path` when it is none.
std::string resolve_links(const std::string& path);
/// Replaces the file at `path` (or the file its symbolic links lead to) with `content`: written to a
/// temporary file beside it, flushed to disk and renamed over it, so the old file stays whole until the
/// new one is complete. Keeps the old file's permissions. False when anything failed; then nothing changed.
bool replace(const std::string& path, std::string_view content);

}  // namespace settings_file
