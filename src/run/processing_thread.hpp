#pragma once

#include <atomic>
#include <mutex>
#include <thread>

#include "run/run_view.hpp"

namespace quenwick {

// Owns the worker of the cleaning runs. At most one run is ever in progress: a start while a run
// is still going does nothing. The destructor waits for the worker.
class ProcessingThread {
public:
    ProcessingThread() = default;
    ~ProcessingThread();
    ProcessingThread(const ProcessingThread&) = delete;
    ProcessingThread& operator=(const ProcessingThread&) = delete;

    // Starts run_cleaning(view) on a new worker thread and returns at once. False, and nothing
    // happens, while an earlier run is still in progress.
    bool start_processing_thread(RunView& view);

    bool running() const;

    // Waits for the worker, if any. Never call it from the worker itself (from inside the view).
    void join();

private:
    std::atomic<bool> running_{false};  // from a start until its run has ended
    std::mutex worker_mutex_;           // guards worker_
    std::thread worker_;
};

}  // namespace quenwick
