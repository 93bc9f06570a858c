#pragma once
// Writing files of our own: the one write loop, and the whole-file replace that
// settings.conf and the autostart entry use, which never writes through a link
// that someone else could have put in its place.

#include <string>
#include <string_view>

#include "platform/FileRead.h"

namespace files {

/// Writes all of `content` to `fd`, going on after short writes and EINTR; false on any failure (errno set).
bool write_all(int fd, std::string_view content);
/// The file `path` finally names, following a symbolic link (at most 40 hops) only while the link is ours
/// and lies in a directory of ours (directory_is_ours); the first path not followed, else `path` itself.
std::string trusted_target(const std::string& path);
/// Replaces the file at trusted_target(`path`) with `content`: written to a temporary file beside it,
/// flushed to disk and renamed over it, so the old file stays whole until the new one is complete. Keeps
/// the old file's permissions. 0 on success, else the errno of the step that failed; then nothing changed.
/// `written`, when given, gets the new file's stamp on success.
int replace(const std::string& path, std::string_view content, FileStamp* written = nullptr);

}  // namespace files
