#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "platform/FileWrite.h"

namespace {

// Prepared before the handlers are installed, so that the handler only calls
// async-signal-safe functions.
char signalLockPath[256];

void onTerminationSignal(int) {
    ::unlink(signalLockPath);
    ::_exit(0);
}

// A regular file owned by the user running us.
bool isOurRegularFile(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid();
}

// The pid written in the file; -1 when it holds none.
int pidIn(int fd) {
    char text[32] = {};
    ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    int pid = -1;
    if (n <= 0 || std::sscanf(text, "%d", &pid) != 1 || pid <= 0) return -1;
    return pid;
}

// The lock file, opened for reading and writing; -1 when there is none we may use.
int openLockFile(const std::string& lockPath) {
    constexpr int flags = O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(lockPath.c_str(), flags, 0644);
    if (fd < 0 && errno == ELOOP && ::unlink(lockPath.c_str()) == 0) {
        // A link of our own in its place: replace it (never follow it).
        fd = ::open(lockPath.c_str(), flags | O_EXCL, 0644);
    }
    if (fd >= 0 && !isOurRegularFile(fd)) {
        // Someone else's file: holding a lock on it would let them stop us.
        ::close(fd);
        fd = -1;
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

}  // namespace

std::string InstanceLock::path() {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "/tmp/Meridot-%d.lock", static_cast<int>(::getuid()));
    return buffer;
}

int InstanceLock::acquire(const std::string& lockPath) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        int fd = openLockFile(lockPath);
        if (fd < 0) return 0;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            int holder = errno == EWOULDBLOCK ? pidIn(fd) : 0;
            ::close(fd);
            return holder;
        }
        if (!stillAtPath(fd, lockPath)) {
            ::close(fd);
            continue;
        }
        char text[16];
        int length = std::snprintf(text, sizeof text, "%d", static_cast<int>(::getpid()));
        if (::ftruncate(fd, 0) == 0) files::write_all(fd, std::string_view(text, static_cast<std::size_t>(length)));
        // Deliberately left open: the lock lasts as long as the process, and ends with it however it ends.
        return 0;
    }
    return 0;
}

void InstanceLock::installSignalHandlers(const std::string& lockPath) {
    std::snprintf(signalLockPath, sizeof signalLockPath, "%s", lockPath.c_str());
    std::signal(SIGTERM, onTerminationSignal);
    std::signal(SIGINT, onTerminationSignal);
}
