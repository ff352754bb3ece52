#pragma once

#include <functional>
#include <mutex>
#include <string_view>
#include <thread>

#include "run/run_view.hpp"

namespace quenwick {

// Owns the worker of the cleaning runs. At most one run is ever in progress. A start while a run
// is still going queues one run, which begins as soon as the earlier one has ended: a start that
// comes as a run hands Start back, before its worker is free, is never lost. The destructor
// waits for the worker.
class ProcessingThread {
public:
    // What the worker does with the view: one whole run that never throws.
    using Job = std::function<void(RunView&)>;

    ProcessingThread() = default;
    ~ProcessingThread();
    ProcessingThread(const ProcessingThread&) = delete;
    ProcessingThread& operator=(const ProcessingThread&) = delete;

    // Starts run_cleaning(view) on a new worker thread and returns at once. While a run is in
    // progress it queues one run instead; false, and nothing happens, when one is queued already
    // or no thread could be started (the view is then told "Error: not enough memory or threads
    // to " and what the job does).
    bool start_processing_thread(RunView& view);
    // The same for any job of the worker; what: what it does ("clean the archives").
    bool start_job(RunView& view, Job job, std::string_view what = "clean the archives");

    // True from a start until its run, and the one queued behind it, have ended.
    bool running() const;

    // Waits for the worker, if any. A queued run does not begin once the view has closed. Never
    // call it from the worker itself (from inside the view).
    void join();

private:
    void work(RunView& view, Job job);

    mutable std::mutex mutex_;  // guards all below
    bool running_ = false;
    Job queued_;  // empty when nothing waits
    std::thread worker_;
};

}  // namespace quenwick
