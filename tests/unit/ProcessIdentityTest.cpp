// A process's identity from its stat file and the signal that is sent only
// while the pid still belongs to the process the user picked: a real child,
// and a table of pid-reuse cases written into a test tree.

#include "platform/ProcessIdentity.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "MetricsTestSupport.h"

extern char** environ;

namespace {

using metrics_test::RootGuard;
using metrics_test::TempTree;

// A stat line with every field up to rss; `name` goes between the parentheses.
std::string stat_line(int pid, const std::string& name, unsigned long long start) {
    return std::to_string(pid) + " (" + name + ") S 1 1 1 0 -1 0 0 0 0 0 5 7 0 0 20 0 1 0 " + std::to_string(start) +
           " 1000000 250 0 0\n";
}

TEST(ProcessIdentity, IdentityComesFromTheStatLine) {
    TempTree tree;
    tree.write("/proc/4242/stat", stat_line(4242, "odd (name) x", 987654));
    tree.write("/proc/4343/stat", "4343 (cut short");
    RootGuard guard(tree.root());

    const auto id = read_process_identity(4242);
    ASSERT_TRUE(id);
    EXPECT_EQ(id->pid, 4242);
    EXPECT_EQ(id->startTime, 987654u);
    EXPECT_EQ(id->name, "odd (name) x");
    EXPECT_FALSE(read_process_identity(4343));  // unparsable
    EXPECT_FALSE(read_process_identity(4444));  // gone
    EXPECT_FALSE(read_process_identity(0));
    EXPECT_FALSE(read_process_identity(-1));
}

// A real child that sleeps until signalled; killed and reaped whatever the test's outcome.
class Sleeper {
public:
    Sleeper() {
        char sleep[] = "sleep";
        char seconds[] = "60";
        char* argv[] = {sleep, seconds, nullptr};
        if (posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ) != 0) pid = -1;
    }
    ~Sleeper() {
        if (pid > 0 && !reaped) {
            ::kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    Sleeper(const Sleeper&) = delete;
    Sleeper& operator=(const Sleeper&) = delete;

    bool alive() {
        int status = 0;
        return waitpid(pid, &status, WNOHANG) == 0;
    }
    // The signal that ended the child, waiting up to five seconds; 0 if it still runs.
    int endingSignal() {
        for (int i = 0; i < 500; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                reaped = true;
                return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
            }
            usleep(10000);
        }
        return 0;
    }
    void reap() {
        ::kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        reaped = true;
    }

    pid_t pid = -1;
    bool reaped = false;
};

std::optional<ProcessIdentity> identity_when_started(pid_t pid) {
    // posix_spawnp returns once the child exists; its stat line names "sleep" after exec.
    for (int i = 0; i < 200; ++i) {
        const auto id = read_process_identity(pid);
        if (id && id->name == "sleep") return id;
        usleep(10000);
    }
    return std::nullopt;
}

TEST(ProcessIdentity, SignalReachesThePickedProcess) {
    for (int sig : {SIGTERM, SIGKILL}) {
        Sleeper child;
        ASSERT_GT(child.pid, 0);
        const auto picked = identity_when_started(child.pid);
        ASSERT_TRUE(picked);
        EXPECT_EQ(signal_if_unchanged(*picked, sig), 0);
        EXPECT_EQ(child.endingSignal(), sig);
    }
}

TEST(ProcessIdentity, NoSignalWhenThePidNowBelongsToAnotherProcess) {
    Sleeper child;
    ASSERT_GT(child.pid, 0);
    const auto picked = identity_when_started(child.pid);
    ASSERT_TRUE(picked);

    struct Case {
        const char* what;
        std::string stat;
    };
    const Case cases[] = {
        {"a later process under the same pid", stat_line(child.pid, "sleep", picked->startTime + 1)},
        {"same start time, another name", stat_line(child.pid, "bash", picked->startTime)},
        {"unreadable stat line", "garbage"},
    };
    for (const Case& c : cases) {
        TempTree tree;
        tree.write("/proc/" + std::to_string(child.pid) + "/stat", c.stat);
        RootGuard guard(tree.root());
        EXPECT_EQ(signal_if_unchanged(*picked, SIGKILL), ESRCH) << c.what;
    }
    EXPECT_TRUE(child.alive());

    child.reap();  // the picked process has ended and its pid is free
    EXPECT_EQ(signal_if_unchanged(*picked, SIGKILL), ESRCH);
}

TEST(ProcessIdentity, NeverSignalsAProcessGroup) {
    for (std::int32_t pid : {0, -1, -getpgrp()}) {
        ProcessIdentity picked{pid, 0, ""};
        EXPECT_EQ(signal_if_unchanged(picked, 0), EINVAL) << pid;
    }
}

}  // namespace
