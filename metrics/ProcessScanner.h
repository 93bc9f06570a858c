#pragma once
// The process scan on a thread of its own. Reading every /proc/<pid> takes
// hundreds of milliseconds with thousands of processes; on the main loop that
// would freeze the popup once per scan. One worker runs the scan it is asked
// for and hands the tables back to the main context of the thread that made
// the scanner, where the callback runs; nothing of the toolkit is touched off
// that thread. At most one scan is in flight: a request while one runs (or
// while its tables wait to be handed over) is refused, so requests never pile
// up. Destroying the scanner stops and joins the worker, and no callback runs
// after it.

#include <glib.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "metrics/ProcessService.h"

class ProcessScanner {
public:
    /// Both process tables of one scan: every process, then the user's own.
    using Tables = std::pair<std::vector<ProcessUsage>, std::vector<ProcessUsage>>;
    using Scan = std::function<Tables()>;

    /// Starts the worker. `scan` runs on it, one call at a time; `onTables` gets each result on the
    /// main context that is the calling thread's default (the program's main loop).
    ProcessScanner(Scan scan, std::function<void(Tables)> onTables);
    /// Stops and joins the worker (waiting for a scan in flight to end) and drops undelivered tables.
    ~ProcessScanner();
    ProcessScanner(const ProcessScanner&) = delete;
    ProcessScanner& operator=(const ProcessScanner&) = delete;

    /// Asks for a scan; false, asking nothing, while one is in flight or its tables are not yet handed over.
    bool request();
    /// Whether a scan runs or its tables wait for the main context; false when idle.
    bool busy() const;

private:
    void run();
    static gboolean deliver(gpointer self);

    Scan scan;
    std::function<void(Tables)> onTables;
    GMainContext* context = nullptr;

    mutable std::mutex lock;
    std::condition_variable wake;
    bool wanted = false;    // a scan was asked for and has not started
    bool scanning = false;  // the worker is in scan()
    bool stopping = false;
    std::optional<Tables> ready;  // finished, not yet handed to onTables
    GSource* handOver = nullptr;  // the main-context source that hands `ready` over

    std::thread worker;  // last: started once everything it reads exists
};
