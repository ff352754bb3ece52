#pragma once

#include <exception>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace quenwick {

// A job run beside the calling thread, on a thread of its own, or at once on the calling thread
// when no thread can be started (then the job has simply run before the caller goes on). wait()
// returns once the job is done and rethrows its failure. The destructor waits too, quietly, so
// that no job outlives what it refers to. The job is copied: it should hold references.
class BackgroundTask {
public:
    template <class Job>
    explicit BackgroundTask(const Job& job) {
        try {
            thread_ = std::thread([this, job] { run(job); });
        } catch (const std::system_error&) {
            run(job);
        } catch (const std::bad_alloc&) {
            run(job);
        }
    }
    ~BackgroundTask() {
        if (thread_.joinable()) thread_.join();
    }
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    // Throws what the job threw, once.
    void wait() {
        if (thread_.joinable()) thread_.join();
        if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    }

private:
    template <class Job>
    void run(const Job& job) noexcept {
        try {
            job();
        } catch (...) {
            failure_ = std::current_exception();
        }
    }

    std::thread thread_;
    std::exception_ptr failure_;
};

}  // namespace quenwick
