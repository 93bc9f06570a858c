#pragma once
// Widgets need an X display, and the unit tests run without one: the first
// widget test in a process starts an Xvfb of its own (the one the headless
// desktop tests use) unless DISPLAY is already set, and stops it at exit or
// when the test process dies.

#include <gtk/gtk.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace test_display {

inline pid_t& xvfbPid() {
    static pid_t pid = 0;
    return pid;
}

inline void stopXvfb() {
    if (xvfbPid() > 0) {
        kill(xvfbPid(), SIGTERM);
        waitpid(xvfbPid(), nullptr, 0);
        xvfbPid() = 0;
    }
}

// Starts "Xvfb -displayfd" and sets DISPLAY to the number it reports; false on failure.
inline bool startXvfb() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // A test process that is killed (a timeout, a crash) runs no atexit handler: the server goes with it
        // all the same, instead of staying behind for good.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(0);
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    xvfbPid() = pid;
    std::atexit(stopXvfb);
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return false;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

/// Whether the toolkit is ready for widgets, starting a private X server when needed.
inline bool ready() {
    static const bool ok = [] {
        setenv("GDK_BACKEND", "x11", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        if (!std::getenv("DISPLAY") && !startXvfb()) return false;
        return gtk_init_check(nullptr, nullptr) != FALSE;
    }();
    return ok;
}

}  // namespace test_display
