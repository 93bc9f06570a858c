#include "platform/Directories.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace files {

std::string directory_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

int make_directories(const std::string& path) {
    int error = 0;
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (!part.empty()) error = ::mkdir(part.c_str(), 0700) == 0 || errno == EEXIST ? 0 : errno;
        if (slash == std::string::npos) break;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    return error != 0 ? error : errno;
}

bool directory_is_ours(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
           (info.st_mode & S_IWOTH) == 0;
}

bool directory_is_private(const char* path) {
    struct stat info {};
    return ::lstat(path, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool ensure_private_directory(const std::string& path) {
    // "" or a relative name would be the root or wherever we were started from, never a place of ours.
    if (path.empty() || path.front() != '/') return false;
    struct stat info {};
    // Asked before every label picture: a directory that is there and private already costs one look.
    const bool found = ::lstat(path.c_str(), &info) == 0;
    if (found && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0) return true;
    // Only a directory made here is known to be ours alone; one that is there and open to others (the
    // user's own choice, or "/" itself when nothing better could be had) is left exactly as it is.
    if (found || errno != ENOENT || ::mkdir(path.c_str(), 0700) != 0) return false;
    return directory_is_private(path.c_str());
}

std::string home_directory() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 4096);
    struct passwd entry {};
    struct passwd* found = nullptr;
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    return found && found->pw_dir && *found->pw_dir ? found->pw_dir : "";
}

std::string private_runtime_path() {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "/tmp/Meridot-%d", static_cast<int>(::getuid()));
    return buffer;
}

std::string runtime_directory_problem() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return "XDG_RUNTIME_DIR is not set";
    const std::string named = std::string("XDG_RUNTIME_DIR ") + runtime;
    struct stat info {};
    if (::stat(runtime, &info) != 0 || !S_ISDIR(info.st_mode)) return named + " is not a directory";
    if (info.st_uid != ::getuid()) return named + " belongs to another user";
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return named + " is writable by others";
    if (::access(runtime, W_OK | X_OK) != 0) return named + " is not writable";
    return "";
}

std::string runtime_directory(std::string& why, bool* fresh) {
    if (fresh) *fresh = false;
    why = runtime_directory_problem();
    if (why.empty()) {
        // A link (to a directory of ours) is followed once here, so that every later check, which never
        // follows links, looks at the directory itself.
        char* real = ::realpath(std::getenv("XDG_RUNTIME_DIR"), nullptr);
        std::string runtime = real ? real : "";
        std::free(real);
        struct stat info {};
        if (::lstat(runtime.c_str(), &info) == 0 && (info.st_mode & 077) == 0) return runtime;
        // Ours but readable by others: a private directory of our own inside it, the user's left as it is.
        const std::string inside = runtime + "/Meridot";
        if (ensure_private_directory(inside)) return inside;
        why = "XDG_RUNTIME_DIR " + runtime + " is readable by others and " + inside + " is not a private directory of ours";
    }
    std::string fallback = private_runtime_path();
    if (ensure_private_directory(fallback)) return fallback;
    // Someone else made that name first: a directory of a name nobody can guess.
    why += "; " + fallback + " is not a private directory of ours";
    std::string pattern = fallback + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) return "";
    if (fresh) *fresh = true;
    return pattern;
}

}  // namespace files
