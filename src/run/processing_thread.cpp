#include "run/processing_thread.hpp"

#include <exception>
#include <string>
#include <utility>

#include "cleaning/text/failure_text.hpp"
#include "run/cleaning_run.hpp"
#include "run/run_failure.hpp"

namespace quenwick {

ProcessingThread::~ProcessingThread() { join(); }

bool ProcessingThread::start_processing_thread(RunView& view) {
    return start_job(view, run_cleaning);
}

bool ProcessingThread::start_job(RunView& view, Job job, std::string_view what) {
    std::lock_guard lock(mutex_);
    if (running_) {
        if (queued_) return false;
        queued_ = std::move(job);
        return true;
    }
    // The earlier worker has finished its run and is only leaving its thread.
    if (worker_.joinable()) worker_.join();
    try {
        worker_ = std::thread([this, &view, job = std::move(job)] { work(view, job); });
    } catch (const std::exception&) {
        // Nothing has begun: the run says so, and there is nothing to leave behind.
        report_run_failure(
            view, failure_text("not enough memory or threads to " + std::string(what) + "."));
        return false;
    }
    running_ = true;
    return true;
}

void ProcessingThread::work(RunView& view, Job job) {
    for (;;) {
        job(view);
        std::lock_guard lock(mutex_);
        // Idle is set under the same lock that a start takes: a start either queues behind this
        // run or finds the worker free, never neither.
        if (!queued_ || view.closed()) {
            queued_ = nullptr;
            running_ = false;
            return;
        }
        job = std::exchange(queued_, nullptr);
    }
}

bool ProcessingThread::running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

void ProcessingThread::join() {
    std::thread finished;
    {
        std::lock_guard lock(mutex_);
        finished = std::move(worker_);
    }
    if (finished.joinable()) finished.join();
}

}  // namespace quenwick
