#include "metrics/ProcessScanner.h"

#include <pthread.h>

ProcessScanner::ProcessScanner(Scan scan, std::function<void(Tables)> onTables)
    : scan(std::move(scan)),
      onTables(std::move(onTables)),
      context(g_main_context_ref_thread_default()),
      worker([this] { run(); }) {
    // Named, so that a stack dump or top -H tells the scan from the main loop.
    pthread_setname_np(worker.native_handle(), "meridot-scan");
}

ProcessScanner::~ProcessScanner() {
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    wake.notify_one();
    worker.join();
    // The worker has gone, so nothing attaches a source any more; the one that may still wait on the
    // main context would hand tables to an owner that no longer exists.
    if (handOver) {
        g_source_destroy(handOver);
        g_source_unref(handOver);
        handOver = nullptr;
    }
    ready.reset();
    g_main_context_unref(context);
}

bool ProcessScanner::request() {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (wanted || scanning || ready || stopping) return false;
        wanted = true;
    }
    wake.notify_one();
    return true;
}

bool ProcessScanner::busy() const {
    std::lock_guard<std::mutex> guard(lock);
    return wanted || scanning || ready;
}

void ProcessScanner::run() {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        wake.wait(guard, [this] { return wanted || stopping; });
        if (stopping) return;
        wanted = false;
        scanning = true;
        guard.unlock();
        Tables tables = scan();
        guard.lock();
        scanning = false;
        if (stopping) return;
        ready = std::move(tables);
        handOver = g_idle_source_new();
        g_source_set_priority(handOver, G_PRIORITY_DEFAULT);
        g_source_set_callback(handOver, &ProcessScanner::deliver, this, nullptr);
        g_source_attach(handOver, context);
    }
}

gboolean ProcessScanner::deliver(gpointer data) {
    auto* self = static_cast<ProcessScanner*>(data);
    Tables tables;
    {
        std::lock_guard<std::mutex> guard(self->lock);
        if (self->ready) tables = std::move(*self->ready);
        self->ready.reset();
        g_source_unref(self->handOver);  // the context keeps its own reference until this returns
        self->handOver = nullptr;
    }
    // Outside the lock: the callback may ask for the next scan at once.
    self->onTables(std::move(tables));
    return G_SOURCE_REMOVE;
}
