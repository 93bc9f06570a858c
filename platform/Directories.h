#pragma once
// Directories Meridot keeps its files in: the user's home, the configuration
// and runtime directories, and the checks that keep another local user from
// choosing them for us (a directory made first in /tmp, a world-writable one).

#include <string>

namespace files {

/// The directory part of `path`: "." without a '/', "/" for a file at the root.
std::string directory_of(const std::string& path);
/// Creates `path` and its missing parents with mode 0700; 0 when it is a directory afterwards, else the
/// errno of the failure (ENOTDIR when something else is in the way).
int make_directories(const std::string& path);
/// Whether `path` (links followed) is a directory owned by the real user and not writable by others.
bool directory_is_ours(const std::string& path);
/// Whether `path` itself (not through a link) is a directory owned by the real user that neither its group
/// nor others may write. Async-signal-safe.
bool directory_is_private(const char* path);
/// Whether `path` is a private directory of ours (directory_is_private, with no access at all for others),
/// made (one level, mode 0700) when missing. False for "" and relative paths; a directory that is there
/// already is never changed, whoever owns it.
bool ensure_private_directory(const std::string& path);
/// $HOME when set and not empty, else the home directory of the real user in the password database (as
/// GLib does), never a shared one; "" when neither is known.
std::string home_directory();
/// "/tmp/Meridot-<uid>" for the real user id.
std::string private_runtime_path();
/// Why $XDG_RUNTIME_DIR cannot hold our files ("XDG_RUNTIME_DIR is not set", "... is writable by others");
/// "" when it is a directory of ours that only we may write.
std::string runtime_directory_problem();
/// $XDG_RUNTIME_DIR (a link to it followed) when it is set and a private directory we can write, or a
/// private "Meridot" directory inside it when others may read it; else private_runtime_path() made
/// private, else a fresh mkdtemp directory next to it; "" only when none can be had. `why` is "" for
/// $XDG_RUNTIME_DIR, else the reason it was passed over. `fresh`, when given, says whether it is a mkdtemp
/// directory: one of a new name at every call, for the caller to remove when done.
std::string runtime_directory(std::string& why, bool* fresh = nullptr);

}  // namespace files
