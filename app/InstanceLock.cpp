#include "app/InstanceLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cerrno>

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

}  // namespace

std::string InstanceLock::path() {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "/tmp/Meridot-%d.lock", static_cast<int>(::getuid()));
    return buffer;
}

bool InstanceLock::otherInstanceRunning(const std::string& lockPath) {
    int fd = ::open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool running = false;
    if (isOurRegularFile(fd)) {
        char text[32] = {};
        ssize_t n = ::read(fd, text, sizeof text - 1);
        int pid = 0;
        // A pid of 0 or below would address a whole process group with kill();
        // such a file is as good as garbage.
        if (n > 0 && std::sscanf(text, "%d", &pid) == 1 && pid > 0 && pid != ::getpid())
            running = ::kill(pid, 0) == 0;
    }
    ::close(fd);
    return running;
}

bool InstanceLock::write(const std::string& lockPath) {
    int fd = ::open(lockPath.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0 && errno == ELOOP && ::unlink(lockPath.c_str()) == 0) {
        // A link of our own in its place: replace it (never follow it).
        fd = ::open(lockPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    }
    if (fd < 0) return false;
    bool ok = isOurRegularFile(fd) && ::ftruncate(fd, 0) == 0;
    if (ok) {
        char text[16];
        int length = std::snprintf(text, sizeof text, "%d", static_cast<int>(::getpid()));
        ok = ::write(fd, text, static_cast<std::size_t>(length)) == length;
    }
    ::close(fd);
    return ok;
}

void InstanceLock::installSignalHandlers(const std::string& lockPath) {
    std::snprintf(signalLockPath, sizeof signalLockPath, "%s", lockPath.c_str());
    std::signal(SIGTERM, onTerminationSignal);
    std::signal(SIGINT, onTerminationSignal);
}
