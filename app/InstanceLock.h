#pragma once
// One Meridot per user: a lock file in /tmp holding the running instance's
// process id. /tmp is writable by everyone, so the file is only believed when
// it is a regular file of our own, and it is never opened through a link.

#include <string>

class InstanceLock {
public:
    /// "/tmp/Meridot-<uid>.lock" for the real user id of the process.
    static std::string path();
    /// Whether the file at `lockPath` names a live process we may signal (never ourselves).
    static bool otherInstanceRunning(const std::string& lockPath);
    /// Writes our pid ("%d", no newline) to `lockPath`; false when the file cannot be made ours.
    static bool write(const std::string& lockPath);
    /// Makes SIGTERM and SIGINT remove `lockPath` and end the process with status 0.
    static void installSignalHandlers(const std::string& lockPath);
};
