#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace quenwick::zip {

// Threads shared by all the work of the process: started as work first needs them, up to a
// couple more than the cores, and kept for the life of the process, so that an archive pays
// neither for starting threads nor for mapping in their stacks. Tasks must not wait for tasks
// queued after them (see PooledTask, which never does).
class WorkerPool {
public:
    static WorkerPool& shared();

    // The most tasks that run at once.
    unsigned size() const { return size_; }

    // Queues the task for a pool thread. False, with nothing queued, when there is no memory
    // for it or no thread to run it. What the task throws is dropped. Never throws.
    bool post(std::function<void()> task) noexcept;

private:
    explicit WorkerPool(unsigned size);
    void work();

    const unsigned size_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
    unsigned started_ = 0;
    unsigned idle_ = 0;
};

// A job run beside the calling thread on a thread of the shared pool. Should no pool thread have
// taken it by the time wait() is called, the waiting thread runs it itself, so that a busy pool
// never holds it up; with no pool thread at all, it runs when waited for. wait() returns once
// the job is done and rethrows its failure, once; the destructor waits too, quietly, so that no
// job outlives what it refers to.
class PooledTask {
public:
    explicit PooledTask(std::function<void()> job);
    ~PooledTask();
    PooledTask(const PooledTask&) = delete;
    PooledTask& operator=(const PooledTask&) = delete;

    void wait();

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace quenwick::zip
