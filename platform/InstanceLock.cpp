#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/Directories.h"
#include "platform/FileWrite.h"

namespace {

// Prepared before the handlers are installed, so that the handler only calls
// async-signal-safe functions.
char signalLockPath[256];
char signalFallbackPath[256];

void onTerminationSignal(int) {
    ::unlink(signalLockPath);
    if (signalFallbackPath[0] != '\0') ::unlink(signalFallbackPath);
    ::_exit(0);
}

// Why an open lock file is no lock of ours; "" when it is a regular file owned by the user running us.
std::string unusable(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return std::strerror(errno);
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    // Someone else's file: holding a lock on it would let them stop us.
    if (st.st_uid != ::getuid()) return "owned by another user";
    return "";
}

// The pid written in the file; -1 when it holds none.
int pidIn(int fd) {
    char text[32] = {};
    ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    int pid = -1;
    if (n <= 0 || std::sscanf(text, "%d", &pid) != 1 || pid <= 0) return -1;
    return pid;
}

// The lock file, opened for reading and writing where it can be, else for reading (a lock file that is
// there on a file system that became read-only still takes a lock); -1 with `why` set when there is none
// we may use.
int openLockFile(const std::string& lockPath, std::string& why) {
    constexpr int flags = O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(lockPath.c_str(), flags, 0644);
    if (fd < 0 && errno == ELOOP && ::unlink(lockPath.c_str()) == 0) {
        // A link of our own in its place: replace it (never follow it).
        fd = ::open(lockPath.c_str(), flags | O_EXCL, 0644);
    }
    if (fd < 0 && (errno == EROFS || errno == EACCES))
        fd = ::open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return -1;
    }
    why = unusable(fd);
    if (!why.empty()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether `fd` is still the file at `lockPath`: the instance before us removes it on its way out,
// possibly after we opened it.
bool stillAtPath(int fd, const std::string& lockPath) {
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 && ::lstat(lockPath.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

enum class Outcome { held, busy, unusable };

// Takes the lock at `lockPath`: held (kept until the process ends), busy (`holder` names the pid in the
// file, or -1) or unusable (`why` says why).
Outcome lockAt(const std::string& lockPath, int& holder, std::string& why) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        int fd = openLockFile(lockPath, why);
        if (fd < 0) return Outcome::unusable;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const bool busy = errno == EWOULDBLOCK;
            holder = busy ? pidIn(fd) : 0;
            why = busy ? "" : std::strerror(errno);
            ::close(fd);
            return busy ? Outcome::busy : Outcome::unusable;
        }
        if (!stillAtPath(fd, lockPath)) {
            ::close(fd);
            continue;
        }
        char text[16];
        int length = std::snprintf(text, sizeof text, "%d", static_cast<int>(::getpid()));
        if (::ftruncate(fd, 0) == 0) files::write_all(fd, std::string_view(text, static_cast<std::size_t>(length)));
        // Deliberately left open: the lock lasts as long as the process, and ends with it however it ends.
        return Outcome::held;
    }
    why = "removed and made anew while being locked";
    return Outcome::unusable;
}

}  // namespace

std::string InstanceLock::path() {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "/tmp/Meridot-%d.lock", static_cast<int>(::getuid()));
    return buffer;
}

std::string InstanceLock::fallbackPath() {
    // Not a mkdtemp directory: a name of its own for each start would lock nothing.
    std::string directory;
    if (files::runtime_directory_problem().empty()) {
        std::string why;
        directory = files::runtime_directory(why);
    } else if (files::ensure_private_directory(files::private_runtime_path())) {
        directory = files::private_runtime_path();
    }
    return directory.empty() ? "" : directory + "/Meridot.lock";
}

int InstanceLock::acquire(const std::string& lockPath, const std::string& fallbackPath, std::string& why) {
    why.clear();
    bool heldOne = false;
    for (const std::string* each : {&lockPath, &fallbackPath}) {
        if (each->empty()) continue;
        int holder = 0;
        std::string problem;
        switch (lockAt(*each, holder, problem)) {
            case Outcome::held:
                heldOne = true;
                break;
            case Outcome::busy:
                return holder;
            case Outcome::unusable:
                why += (why.empty() ? "" : "; ") + *each + ": " + problem;
                break;
        }
    }
    if (!heldOne && fallbackPath.empty()) why += "; no runtime directory for another lock";
    if (!heldOne) why += "; a second start will not be kept out";
    return 0;
}

void InstanceLock::installSignalHandlers(const std::string& lockPath, const std::string& fallbackPath) {
    std::snprintf(signalLockPath, sizeof signalLockPath, "%s", lockPath.c_str());
    std::snprintf(signalFallbackPath, sizeof signalFallbackPath, "%s", fallbackPath.c_str());
    std::signal(SIGTERM, onTerminationSignal);
    std::signal(SIGINT, onTerminationSignal);
}
