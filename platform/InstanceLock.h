#pragma once
// One Meridot per user: a lock file in /tmp, and another in the runtime
// directory, that the running instance holds an advisory lock (flock) on for
// as long as it runs, and that name its process id. A file without a holder is stale whatever pid it names: after kill -9 or
// a crash that pid may long belong to another process. /tmp is writable by
// everyone, so the file is only used when it is a regular file of our own, and
// it is never opened through a link.

#include <string>

class InstanceLock {
public:
    /// "/tmp/Meridot-<uid>.lock" for the real user id of the process.
    static std::string path();
    /// "Meridot.lock" in the runtime directory when that is one every start of ours agrees on
    /// ($XDG_RUNTIME_DIR, or /tmp/Meridot-<uid> when that is ours), else "".
    static std::string fallbackPath();

    /// Takes the lock at `lockPath` and the one at `fallbackPath` ("" for none) and writes our pid ("%d", no
    /// newline) into each. Both are taken, not the first that works: an instance that could only lock one of
    /// them (/tmp read-only, a directory planted at the path) must still keep out a second start that can
    /// lock the other. Returns 0 when we hold every lock we could open, or when none can be had (we run
    /// without one); else the pid of the instance that holds one (-1 when its file names none). `why` says
    /// what could not be used ("" when both were).
    static int acquire(const std::string& lockPath, const std::string& fallbackPath, std::string& why);
    /// Makes SIGTERM and SIGINT remove the lock files and end the process with status 0.
    static void installSignalHandlers(const std::string& lockPath, const std::string& fallbackPath);
};
