#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace quenwick {

// Why the work of a process can never wait for ever, however few threads it gets.
//
// Every thread of the process's work comes from the one WorkerPool, which runs its tasks in the
// order they were queued (first in, first out), and there may be none at all. Three things wait:
//
// 1. A PooledTask's waiter: should no pool thread have taken the job, the waiter runs it itself.
//    A job taken by a pool thread runs to its end without waiting for anything queued after it.
// 2. A compression pipeline's caller, waiting for its oldest job: it waits only while a task is
//    at work on the pipeline's jobs; when none is (the tasks it queued still sit in the pool's
//    queue, or the pool refused them), the caller does the work itself. A task at work waits for
//    nothing but the pipeline's lock, so it ends.
// 3. The archives of a run side by side (run_loop.cpp), each on a pool thread: an archive waits at
//    the run's memory gate only for archives ahead of it in the run's order, and for its own
//    compression (2). The run starts no more archives than the pool has threads, and queues them
//    in the run's order, so the oldest archive in hand is either at work (and waits only for
//    itself, by 1 and 2, since nothing is ahead of it at the gate), or still queued, and then no
//    later archive of the run has begun either (first in, first out): the pool's threads are at
//    tasks that end, and one of them takes the oldest next. An archive that the pool refused is
//    run by the run's own thread when it is the oldest; with no pool thread, the run's thread
//    works on one archive at a time.
//
// So the oldest piece of work always moves, and with it everything behind it.

// The threads shared by all the work of the process: one per usable core (at least two, so that
// side-by-side work is the same on one core), started as work first needs them and kept for the
// life of the process, so that an archive pays neither for starting threads nor for mapping in
// their stacks. Fewer, or none, when the system gives no more. Tasks must not wait for tasks
// queued after them (see the argument above).
class WorkerPool {
public:
    static WorkerPool& shared();

    // The threads the pool has, those still missing started first. Zero: none could be started,
    // and every piece of work runs on the thread that waits for it.
    unsigned threads() noexcept;

    // Queues the task for a pool thread. False, with nothing queued, when there is no memory
    // for it or no thread to run it. What the task throws is dropped. Never throws.
    bool post(std::function<void()> task) noexcept;

    // True on a thread of the pool. Such a thread lives as long as the process, so what it keeps
    // for itself is never given up; a thread of the pool's own is the place for buffers kept from
    // task to task.
    static bool on_pool_thread() noexcept;

private:
    explicit WorkerPool(unsigned size);
    static void work(void* pool) noexcept;
    // Called with the lock held; true when a thread was started.
    bool start_one() noexcept;

    const unsigned size_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
    unsigned started_ = 0;
    unsigned idle_ = 0;
    bool refused_ = false;  // the system gave no more threads: only threads() asks again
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

    // Whether the pool took the job; if not, only wait() runs it.
    bool queued() const { return queued_; }
    // Whether a thread has taken the job (it may be done).
    bool taken() const;

    void wait();

private:
    struct State;
    std::shared_ptr<State> state_;
    bool queued_ = false;
};

}  // namespace quenwick
