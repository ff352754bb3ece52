/*
 * Runs a task on the thread that owns the context object. If the caller is already on that thread,
 * the task runs directly. Otherwise it is posted through Qt's queued invocation, and the caller
 * blocks until the task marks itself done or close() releases it. The mutex, signal and closed
 * flag live in a heap block shared with every posted task, so a task that runs late still touches
 * live state.
 */
#include "window/ui_thread_calls.hpp"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <condition_variable>
#include <mutex>

namespace quenwick {

struct UiThreadCalls::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool closed = false;
};

UiThreadCalls::UiThreadCalls(QObject& context)
    : context_(context), shared_(std::make_shared<Shared>()) {}

UiThreadCalls::~UiThreadCalls() { close(); }

bool UiThreadCalls::call(std::function<void()> task) {
    if (QThread::currentThread() == context_.thread()) {
        if (closed()) return false;
        task();
        return true;
    }

    // A local copy keeps the shared state alive through the wait below, even if this object is
    // destroyed meanwhile.
    const std::shared_ptr<Shared> shared = shared_;
    // Held on the heap so that a task running after its caller was released still writes to live
    // memory.
    const auto done = std::make_shared<bool>(false);  // guarded by shared->mutex
    {
        std::lock_guard lock(shared->mutex);
        if (shared->closed) return false;
    }
    auto run_task = [shared, done, task = std::move(task)] {
        {
            std::lock_guard lock(shared->mutex);
            // Closed between posting and running: the task is dropped and done stays false, and
            // its caller has already been released by close().
            if (shared->closed) return;
        }
        // The caller is released even when the task fails; an exception must not cross Qt's
        // event dispatch.
        try {
            task();
        } catch (...) {
        }
        {
            std::lock_guard lock(shared->mutex);
            *done = true;
        }
        shared->changed.notify_all();
    };
    // When posting fails the task can never run, so returning here keeps the caller from waiting
    // on it.
    if (!QMetaObject::invokeMethod(&context_, std::move(run_task), Qt::QueuedConnection)) {
        return false;
    }
    std::unique_lock lock(shared->mutex);
    // The predicate is checked after every wake-up, so another call's notify_all or a spurious
    // wake does not end this wait early.
    shared->changed.wait(lock, [&] { return *done || shared->closed; });
    return *done;
}

void UiThreadCalls::close() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->closed = true;
    }
    shared_->changed.notify_all();
}

bool UiThreadCalls::closed() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->closed;
}

}  // namespace quenwick
