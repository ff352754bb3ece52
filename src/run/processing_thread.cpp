#include "run/processing_thread.hpp"

#include <system_error>
#include <utility>

#include "run/cleaning_run.hpp"

namespace quenwick {

ProcessingThread::~ProcessingThread() { join(); }

bool ProcessingThread::start_processing_thread(RunView& view) {
    // Claimed before anything else, so that however fast the starts come only one run is ever
    // in progress.
    bool idle = false;
    if (!running_.compare_exchange_strong(idle, true)) return false;

    std::lock_guard lock(worker_mutex_);
    // The earlier worker has finished its run and is only leaving its thread.
    if (worker_.joinable()) worker_.join();
    try {
        worker_ = std::thread([this, &view] {
            run_cleaning(view);
            running_.store(false);
        });
    } catch (const std::system_error&) {
        running_.store(false);
        return false;
    }
    return true;
}

bool ProcessingThread::running() const { return running_.load(); }

void ProcessingThread::join() {
    std::thread finished;
    {
        std::lock_guard lock(worker_mutex_);
        finished = std::move(worker_);
    }
    if (finished.joinable()) finished.join();
}

}  // namespace quenwick
