#include "workers/worker_pool.hpp"

#include <algorithm>
#include <new>
#include <utility>

#include "platform/memory_pages.hpp"
#include "platform/processes.hpp"
#include "platform/threads.hpp"

namespace quenwick {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

// Nothing the workers run recurses or keeps large arrays on the stack: a small stack reserves
// less address space than the system's default (8 MiB on Linux) for the same work. The
// sanitizers' larger frames keep the default.
constexpr std::size_t worker_stack_size = sanitized ? 0 : std::size_t{1} << 20;

}  // namespace

WorkerPool& WorkerPool::shared() {
    // Never destroyed: its threads may still be waiting for work as the process ends.
    static WorkerPool* const pool = new WorkerPool(std::max(usable_cores(), 2u));
    return *pool;
}

WorkerPool::WorkerPool(unsigned size) : size_(size) {
    // Each thread that allocates beside others would get a pool of the allocator's own, with
    // address space reserved for it; the workers' large buffers are kept per worker and reused,
    // so a few pools serve them as fast.
    limit_allocator_pools(std::min(size_, 4u));
    keep_freed_memory();
    // A child made by fork() has none of the pool's threads: it starts its own, with a queue of
    // its own. The lock is held across fork() so that the child's copy is in a known state.
    static WorkerPool* self = this;
    on_fork([] { self->mutex_.lock(); }, [] { self->mutex_.unlock(); },
            [] {
                self->tasks_.clear();
                self->started_ = 0;
                self->idle_ = 0;
                self->refused_ = false;
                new (&self->ready_) std::condition_variable();  // no one waits on it
                self->mutex_.unlock();
            });
}

bool WorkerPool::start_one() noexcept {
    if (!start_detached_thread(&WorkerPool::work, this, worker_stack_size)) {
        refused_ = true;
        return false;
    }
    ++started_;
    return true;
}

unsigned WorkerPool::threads() noexcept {
    const std::lock_guard lock(mutex_);
    refused_ = false;
    while (started_ < size_ && start_one()) {
    }
    return started_;
}

bool WorkerPool::post(std::function<void()> task) noexcept {
    std::unique_lock lock(mutex_);
    try {
        tasks_.push_back(std::move(task));
    } catch (...) {
        return false;
    }
    if (idle_ < tasks_.size() && started_ < size_ && !refused_) start_one();
    if (started_ == 0) {
        tasks_.pop_back();
        return false;
    }
    lock.unlock();
    ready_.notify_one();
    return true;
}

namespace {

thread_local bool pool_thread = false;

}  // namespace

bool WorkerPool::on_pool_thread() noexcept { return pool_thread; }

void WorkerPool::work(void* pool) noexcept {
    pool_thread = true;
    WorkerPool& self = *static_cast<WorkerPool*>(pool);
    std::unique_lock lock(self.mutex_);
    for (;;) {
        ++self.idle_;
        self.ready_.wait(lock, [&self] { return !self.tasks_.empty(); });
        --self.idle_;
        std::function<void()> task = std::move(self.tasks_.front());
        self.tasks_.pop_front();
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
    queued_ = WorkerPool::shared().post([state = state_] {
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

bool PooledTask::taken() const {
    const std::lock_guard lock(state_->mutex);
    return state_->stage != State::Stage::queued;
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

}  // namespace quenwick
