#pragma once
// One Meridot per user: a lock file in /tmp that the running instance holds an
// advisory lock (flock) on for as long as it runs, and that names its process
// id. A file without a holder is stale whatever pid it names: after kill -9 or
// a crash that pid may long belong to another process. /tmp is writable by
// everyone, so the file is only used when it is a regular file of our own, and
// it is never opened through a link.

#include <string>

class InstanceLock {
public:
    /// "/tmp/Meridot-<uid>.lock" for the real user id of the process.
    static std::string path();

    /// Takes the lock at `lockPath` and writes our pid ("%d", no newline) into it. Returns 0 when we hold it
    /// (kept until the process ends) or when no lock can be had (we run without one); else the pid of the
    /// instance that holds it (-1 when its file names none).
    static int acquire(const std::string& lockPath);
    /// Makes SIGTERM and SIGINT remove `lockPath` and end the process with status 0.
    static void installSignalHandlers(const std::string& lockPath);
};
