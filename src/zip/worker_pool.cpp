#include "zip/worker_pool.hpp"

#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/fork_hooks.hpp"

namespace quenwick::zip {

WorkerPool& WorkerPool::shared() {
    // Never destroyed: its threads may still be waiting for work as the process ends.
    static WorkerPool* const pool = new WorkerPool(std::thread::hardware_concurrency() + 2);
    return *pool;
}

WorkerPool::WorkerPool(unsigned size) : size_(size < 3 ? 3 : size) {
    // A child made by fork() has none of the pool's threads: it starts its own, with a queue of
    // its own. The lock is held across fork() so that the child's copy is in a known state.
    static WorkerPool* self = this;
    on_fork([] { self->mutex_.lock(); }, [] { self->mutex_.unlock(); },
            [] {
                self->tasks_.clear();
                self->started_ = 0;
                self->idle_ = 0;
                new (&self->ready_) std::condition_variable();  // no one waits on it
                self->mutex_.unlock();
            });
}

bool WorkerPool::post(std::function<void()> task) noexcept {
    std::unique_lock lock(mutex_);
    try {
        tasks_.push_back(std::move(task));
    } catch (...) {
        return false;
    }
    if (idle_ < tasks_.size() && started_ < size_) {
        try {
            std::thread([this] { work(); }).detach();
            ++started_;
        } catch (...) {  // the threads already there take it
        }
    }
    if (started_ == 0) {
        tasks_.pop_back();
        return false;
    }
    lock.unlock();
    ready_.notify_one();
    return true;
}

void WorkerPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        ready_.wait(lock, [this] { return !tasks_.empty(); });
        --idle_;
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        try {
            task();
        } catch (...) {
        }
        task = nullptr;  // what it holds goes before the next task is taken
        lock.lock();
    }
}

struct PooledTask::State {
    enum class Stage { queued, running, done };
    std::mutex mutex;
    std::condition_variable finished;
    std::function<void()> job;
    Stage stage = Stage::queued;
    std::exception_ptr failure;

    void run() noexcept {
        try {
            job();
        } catch (...) {
            failure = std::current_exception();
        }
        job = nullptr;
    }

    // Takes the job unless another thread has; true when it was taken here.
    bool take() {
        const std::lock_guard lock(mutex);
        if (stage != Stage::queued) return false;
        stage = Stage::running;
        return true;
    }

    void finish() {
        {
            const std::lock_guard lock(mutex);
            stage = Stage::done;
        }
        finished.notify_all();
    }
};

PooledTask::PooledTask(std::function<void()> job) : state_(std::make_shared<State>()) {
    state_->job = std::move(job);
    // The pool's task keeps the state alive, should it start after the waiter took the job.
    WorkerPool::shared().post([state = state_] {
        if (!state->take()) return;
        state->run();
        state->finish();
    });
}

PooledTask::~PooledTask() {
    try {
        wait();
    } catch (...) {
    }
}

void PooledTask::wait() {
    if (state_->take()) {
        state_->run();
        state_->finish();
    } else {
        std::unique_lock lock(state_->mutex);
        state_->finished.wait(lock, [this] { return state_->stage == State::Stage::done; });
    }
    if (state_->failure) std::rethrow_exception(std::exchange(state_->failure, nullptr));
}

}  // namespace quenwick::zip
