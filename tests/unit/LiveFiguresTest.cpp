// The figures on the machine the tests run on, compared with the kernel's own
// files and with procps, read at the same moment.

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "metrics/CPUService.h"
#include "platform/Command.h"
#include "metrics/MemoryService.h"

namespace {

struct FreeFigures {
    unsigned long long memTotal = 0, memUsed = 0, swapUsed = 0;
    bool ok = false;
};

// "Mem:  total used free shared buff/cache available" and "Swap: total used free" of free -b.
FreeFigures readFree() {
    FreeFigures f;
    std::string out = command::output("free -b");
    bool mem = false, swap = false;
    std::size_t pos = 0;
    while (pos < out.size()) {
        std::size_t end = out.find('\n', pos);
        std::string line = out.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        unsigned long long total = 0, used = 0;
        if (std::sscanf(line.c_str(), "Mem: %llu %llu", &total, &used) == 2) {
            f.memTotal = total;
            f.memUsed = used;
            mem = true;
        } else if (std::sscanf(line.c_str(), "Swap: %llu %llu", &total, &used) == 2) {
            f.swapUsed = used;
            swap = true;
        }
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    f.ok = mem && swap;
    return f;
}

void expectBetween(unsigned long long value, unsigned long long a, unsigned long long b, unsigned long long slack,
                   const char* what) {
    unsigned long long lo = std::min(a, b), hi = std::max(a, b);
    EXPECT_GE(value + slack, lo) << what;
    EXPECT_LE(value, hi + slack) << what;
}

// A child spinning on one CPU; killed and reaped however the test ends.
class BusyLoop {
public:
    explicit BusyLoop(int cpu) {
        pid_ = ::fork();
        if (pid_ == 0) {
            std::string list = std::to_string(cpu);
            ::execlp("taskset", "taskset", "-c", list.c_str(), "sh", "-c", "while :; do :; done", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~BusyLoop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    BusyLoop(const BusyLoop&) = delete;
    BusyLoop& operator=(const BusyLoop&) = delete;
    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

}  // namespace

TEST(LiveFigures, MemoryAndSwapUsedMatchFree) {
    MemoryService service;
    FreeFigures before = readFree();
    ASSERT_TRUE(before.ok) << "free -b gave no Mem: and Swap: lines";
    MemoryInfo info = service.getMemoryInfo();
    FreeFigures after = readFree();

    EXPECT_EQ(info.total, before.memTotal);
    const unsigned long long used = info.total - info.available;
    // Other work on the machine moves memory between the reads; allow what moved plus 16 MiB.
    expectBetween(used, before.memUsed, after.memUsed, 16ull << 20, "memory used");
    expectBetween(info.swapUsed, before.swapUsed, after.swapUsed, 16ull << 20, "swap used");
}

TEST(LiveFigures, CoresMatchNprocAndAPinnedBusyLoopShowsOnItsCpu) {
    CPUService cpu;
    const int nproc = std::atoi(command::output("nproc --all").c_str());
    ASSERT_GT(nproc, 0);
    EXPECT_EQ(cpu.coreCount, nproc);
    EXPECT_EQ(static_cast<int>(cpu.getPerCoreUsage().size()), nproc);

    // The last CPU this process may run on (per-CPU lines are numbered like the CPUs here).
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int target = -1;
    for (int i = 0; i < CPU_SETSIZE && i < cpu.coreCount; ++i)
        if (CPU_ISSET(i, &allowed)) target = i;
    ASSERT_GE(target, 0);

    BusyLoop loop(target);
    ASSERT_TRUE(loop.started());
    cpu.getPerCoreUsage();  // baseline with the loop running
    double best = 0;
    for (int sample = 0; sample < 3 && best <= 90; ++sample) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        std::vector<CoreUsage> cores = cpu.getPerCoreUsage();
        ASSERT_GT(cores.size(), static_cast<std::size_t>(target));
        best = cores[static_cast<std::size_t>(target)].usage;
    }
    EXPECT_GT(best, 90) << "CPU " << target << " with a loop pinned to it";
}

