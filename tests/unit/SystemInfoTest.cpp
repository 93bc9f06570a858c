#include "metrics/SystemInfo.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MetricsTestSupport.h"

using metrics_test::fixture;
using metrics_test::RootGuard;

namespace {

// Runs the default main context until `ms` have passed, the way the program's
// main loop would run the timers.
void runLoopFor(unsigned ms) {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_timeout_add(ms, [](gpointer data) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(data));
        return G_SOURCE_REMOVE;
    }, loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
}

// Runs the default main context until `done()` holds, the way the program's main loop would hand over
// the scanner's tables; gives up after 20 s so that a lost hand-over fails instead of hanging.
template <typename Done>
bool runLoopUntil(Done done) {
    const gint64 limit = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    while (!done() && g_get_monotonic_time() < limit) g_main_context_iteration(nullptr, FALSE);
    return done();
}

// Counts GLib's criticals and warnings (removing an unknown source is one) for the length of a test.
class GLibComplaints {
public:
    GLibComplaints() {
        id_ = g_log_set_handler("GLib", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
                                [](const gchar*, GLogLevelFlags, const gchar*, gpointer count) { ++*static_cast<int*>(count); },
                                &count_);
    }
    ~GLibComplaints() { g_log_remove_handler("GLib", id_); }
    int count() const { return count_; }

private:
    int count_ = 0;
    guint id_ = 0;
};

GPUUsage gpu(const char* name, std::vector<GPUProcessUsage> processes = {}) {
    GPUUsage g;
    g.name = name;
    g.processes = std::move(processes);
    return g;
}

std::vector<std::int32_t> pids(const GPUUsage& g) {
    std::vector<std::int32_t> out;
    for (const GPUProcessUsage& p : g.processes) out.push_back(p.pid);
    return out;
}

}  // namespace

TEST(GpuCarrying, ProcessListsFollowPosition) {
    std::vector<GPUUsage> old = {gpu("a", {{11, "game", 900}, {12, "shell", 40}})};
    std::vector<GPUUsage> fresh = {gpu("a"), gpu("b")};
    carry_gpu_processes(fresh, old);
    EXPECT_EQ(pids(fresh[0]), (std::vector<std::int32_t>{11, 12}));
    EXPECT_TRUE(fresh[1].processes.empty()) << "a GPU beyond the old count starts empty";

    std::vector<GPUUsage> shrunk = {gpu("a")};
    fresh[1].processes = {{13, "render", 5}};
    carry_gpu_processes(shrunk, fresh);
    ASSERT_EQ(shrunk.size(), 1u);
    EXPECT_EQ(pids(shrunk[0]), (std::vector<std::int32_t>{11, 12}));
}

class SystemInfoOnFixture : public ::testing::Test {
protected:
    RootGuard root{fixture("ht16-coretemp")};
    SystemInfo info;
};

TEST_F(SystemInfoOnFixture, ConstructionPrimesCoresAndTheFastUpdateFillsEveryFigureBeforeItsCallback) {
    ASSERT_EQ(info.cores.size(), 16u) << "primed by the constructor";
    EXPECT_EQ(info.fastTimerId, 0u);
    EXPECT_EQ(info.slowTimerId, 0u);

    int calls = 0;
    info.onFastUpdate = [&] {
        ++calls;
        EXPECT_EQ(info.cores.size(), 16u);
        EXPECT_EQ(info.cpuTemperature, 45.5);
        EXPECT_FALSE(info.gpus.empty());
        EXPECT_EQ(info.memory.total, 32768000ull * 1024);
        EXPECT_EQ(info.network.down, 0.0) << "the counters of the fixture do not move";
    };
    info.updateFast();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(info.processes.empty());
}

TEST_F(SystemInfoOnFixture, SlowUpdateSamplesOnlyWhileTheTablesAreWanted) {
    int calls = 0;
    info.onSlowUpdate = [&] { ++calls; };
    info.updateSlow();  // not wanted at first
    info.setProcessTablesWanted(true);
    info.setProcessTablesWanted(false);  // the popup was closed on a process page: nobody sees a scan
    info.updateSlow();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(info.processes.empty());

    info.setProcessTablesWanted(true);
    EXPECT_TRUE(info.updateSlow());
    EXPECT_TRUE(info.processes.empty()) << "the tables come through the main loop, not within the call";
    ASSERT_TRUE(runLoopUntil([&] { return calls == 1; }));
    EXPECT_EQ(info.processSample, 1u);
    ASSERT_EQ(info.processes.size(), 1u) << "the fixture's one process";
    EXPECT_EQ(info.processes[0].pid, 1);

    // The page closes while a scan runs: its tables still arrive, but nobody is told of them.
    ASSERT_TRUE(info.updateSlow());
    info.setProcessTablesWanted(false);
    ASSERT_TRUE(runLoopUntil([&] { return info.processSample == 2; }));
    EXPECT_EQ(calls, 1);
}

TEST_F(SystemInfoOnFixture, GpuProcessListsAreCarriedAcrossFastUpdatesAsTheGpuCountChanges) {
    info.gpuService.gpuList = {GPUInfo{GPUVendor::None, "first", ""}};
    info.updateFast();
    ASSERT_EQ(info.gpus.size(), 1u);
    info.gpus[0].processes = {{42, "render", 128}};  // as loadGPUProcesses would have left them

    info.updateFast();
    EXPECT_EQ(pids(info.gpus[0]), std::vector<std::int32_t>{42});

    info.gpuService.gpuList.push_back(GPUInfo{GPUVendor::None, "second", ""});
    info.updateFast();
    ASSERT_EQ(info.gpus.size(), 2u);
    EXPECT_EQ(pids(info.gpus[0]), std::vector<std::int32_t>{42});
    EXPECT_EQ(info.gpus[1].name, "second");
    EXPECT_TRUE(info.gpus[1].processes.empty());

    info.gpuService.gpuList.pop_back();
    info.updateFast();
    ASSERT_EQ(info.gpus.size(), 1u);
    EXPECT_EQ(pids(info.gpus[0]), std::vector<std::int32_t>{42});

    int calls = 0;
    info.onFastUpdate = [&] { ++calls; };
    info.onSlowUpdate = [&] { ++calls; };
    info.loadGPUProcesses();
    EXPECT_TRUE(info.gpus[0].processes.empty()) << "replaced by a fresh sample with its own (here no) processes";
    EXPECT_EQ(calls, 0);
}

TEST_F(SystemInfoOnFixture, FirstUpdatesRunAfterHalfASecondThenTheFastTimerEveryTwo) {
    std::vector<std::string> log;
    info.setProcessTablesWanted(true);
    info.onFastUpdate = [&] { log.push_back("fast"); };
    info.onSlowUpdate = [&] { log.push_back("slow"); };
    info.start();
    EXPECT_NE(info.fastTimerId, 0u);
    EXPECT_NE(info.slowTimerId, 0u);

    runLoopFor(300);
    EXPECT_TRUE(log.empty());
    runLoopFor(500);  // 800 ms
    EXPECT_EQ(log, (std::vector<std::string>{"fast", "slow"}));
    runLoopFor(1500);  // 2300 ms: the 2000 ms timer once, the 5000 ms one not yet
    EXPECT_EQ(log, (std::vector<std::string>{"fast", "slow", "fast"}));
    info.stop();
}

TEST_F(SystemInfoOnFixture, GatedSlowUpdateThroughTheTimersCallsNothing) {
    int fast = 0, slow = 0;
    info.onFastUpdate = [&] { ++fast; };
    info.onSlowUpdate = [&] { ++slow; };
    info.start();  // the process tables are not wanted
    runLoopFor(800);
    info.stop();
    EXPECT_EQ(fast, 1);
    EXPECT_EQ(slow, 0);
    EXPECT_TRUE(info.processes.empty());
    EXPECT_TRUE(info.myProcesses.empty());
}

TEST(SystemInfoTimers, StopTwiceAndEarlyDestructionLeaveNothingBehind) {
    RootGuard root(fixture("ht16-coretemp"));
    GLibComplaints complaints;
    int calls = 0;
    {
        SystemInfo info;
        info.onFastUpdate = [&] { ++calls; };
        info.start();
        info.stop();
        EXPECT_EQ(info.fastTimerId, 0u);
        EXPECT_EQ(info.slowTimerId, 0u);
        info.stop();
        runLoopFor(700);
        EXPECT_EQ(calls, 0) << "the first update is gone with the timers";
    }  // the destructor after stop() removes nothing
    {
        auto info = std::make_unique<SystemInfo>();
        info->onFastUpdate = [&] { ++calls; };
        info->start();
        info.reset();  // destroyed before its first update is due
        runLoopFor(700);
    }
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(complaints.count(), 0);
}
