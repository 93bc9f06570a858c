#include "metrics/ProcessScanner.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "MetricsTestSupport.h"

using metrics_test::fixture;
using metrics_test::RootGuard;

namespace {

// Holds a scan at its start until the test opens it, so that "while the scan runs" is a state
// the test is in, not a moment it hopes to hit.
class Gate {
public:
    // Called by the scan on the worker: says that it has started, then waits to be let through.
    void enterAndWait() {
        std::unique_lock<std::mutex> guard(lock);
        entered = true;
        changed.notify_all();
        changed.wait(guard, [this] { return opened; });
    }
    bool hasEntered() {
        std::lock_guard<std::mutex> guard(lock);
        return entered;
    }
    void waitUntilEntered() {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [this] { return entered; });
    }
    void open() {
        std::lock_guard<std::mutex> guard(lock);
        opened = true;
        changed.notify_all();
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool opened = false;
};

// Quits the loop and fails the test should a scan never arrive, rather than hang the run.
struct Watchdog {
    explicit Watchdog(GMainLoop* loop)
        : id(g_timeout_add_seconds(20, [](gpointer l) -> gboolean {
              ADD_FAILURE() << "the tables never arrived";
              g_main_loop_quit(static_cast<GMainLoop*>(l));
              return G_SOURCE_REMOVE;
          }, loop)) {}
    ~Watchdog() { g_source_remove(id); }
    guint id;
};

// Dispatches whatever the default main context has ready, as the program's loop would.
void drainMainContext() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

class ProcessScannerTest : public testing::Test {
protected:
    RootGuard root{fixture("processes")};
    ProcessService service;  // its baseline is taken here, on the main thread, as SystemInfo takes it
    Gate gate;
    ProcessScanner::Scan heldScan() {
        return [this] {
            gate.enterAndWait();
            return service.getProcesses();
        };
    }
};

}  // namespace

TEST_F(ProcessScannerTest, TablesArriveOnTheMainLoopWhichKeepsDispatchingWhileTheScanRuns) {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    const std::thread::id mainThread = std::this_thread::get_id();
    int arrivals = 0;
    int othersWhileHeld = 0;  // other sources the loop dispatched while the scan was held
    bool arrivedOnMainThread = false;
    ProcessScanner::Tables got;

    ProcessScanner scanner(heldScan(), [&](ProcessScanner::Tables tables) {
        ++arrivals;
        arrivedOnMainThread = std::this_thread::get_id() == mainThread;
        got = std::move(tables);
        g_main_loop_quit(loop);
    });
    ASSERT_TRUE(scanner.request());
    EXPECT_FALSE(scanner.request()) << "a second tick while a scan is asked for is left out";

    // Another source of the main loop, a stand-in for the popup's input and the label's tick: it runs
    // again and again while the worker sits in the scan, and only then lets the scan finish.
    struct Other {
        ProcessScanner* scanner;
        Gate* gate;
        int* count;
        int* arrivals;
    } other{&scanner, &gate, &othersWhileHeld, &arrivals};
    g_idle_add([](gpointer data) -> gboolean {
        auto* o = static_cast<Other*>(data);
        if (!o->gate->hasEntered()) return G_SOURCE_CONTINUE;
        EXPECT_EQ(*o->arrivals, 0);
        EXPECT_TRUE(o->scanner->busy());
        EXPECT_FALSE(o->scanner->request()) << "never a second scan in flight";
        if (++*o->count < 50) return G_SOURCE_CONTINUE;
        o->gate->open();
        return G_SOURCE_REMOVE;
    }, &other);
    {
        Watchdog watchdog(loop);
        g_main_loop_run(loop);
    }

    EXPECT_EQ(arrivals, 1);
    EXPECT_TRUE(arrivedOnMainThread);
    EXPECT_EQ(othersWhileHeld, 50);
    EXPECT_FALSE(got.first.empty());
    EXPECT_TRUE(std::any_of(got.first.begin(), got.first.end(), [](const ProcessUsage& p) {
        return p.pid == 2301 && p.name == "Web Content (x)";
    })) << "the fixture's tables, read on the worker";
    EXPECT_FALSE(scanner.busy());

    // Handed over, the scanner takes the next request: the one refused in flight was not queued.
    EXPECT_TRUE(scanner.request());
    {
        Watchdog watchdog(loop);
        g_main_loop_run(loop);
    }
    EXPECT_EQ(arrivals, 2);
    drainMainContext();
    EXPECT_EQ(arrivals, 2);
    g_main_loop_unref(loop);
}

// The owner goes while its scan is held in the worker, or after the scan ended but before the main loop
// handed its tables over. Either way nothing is called afterwards; under AddressSanitizer a late call
// would also write to the freed record below.
TEST_F(ProcessScannerTest, OwnerGoingAwayMidScanLeavesNoCallbackBehind) {
    drainMainContext();
    for (const bool finishedFirst : {false, true}) {
        SCOPED_TRACE(finishedFirst ? "tables waiting for the main loop" : "scan still running");
        Gate held;
        auto owner = std::make_unique<int>(0);
        int* record = owner.get();
        auto scanner = std::make_unique<ProcessScanner>(
            [&] {
                held.enterAndWait();
                return service.getProcesses();
            },
            [record](ProcessScanner::Tables) { ++*record; });
        ASSERT_TRUE(scanner->request());
        held.waitUntilEntered();

        std::atomic<bool> destroying{false};
        std::thread opener;
        if (finishedFirst) {
            held.open();
            // The worker attaches the hand-over to the main context when it is done.
            while (!g_main_context_pending(nullptr)) std::this_thread::yield();
        } else {
            // Let through only once the owner has begun to go: the scan is in flight as it does.
            opener = std::thread([&] {
                while (!destroying) std::this_thread::yield();
                held.open();
            });
        }
        destroying = true;
        scanner.reset();
        if (opener.joinable()) opener.join();
        EXPECT_EQ(*record, 0);
        owner.reset();
        drainMainContext();  // a hand-over left attached would run here, on freed memory
    }
}
