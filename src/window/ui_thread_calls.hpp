#pragma once

#include <functional>
#include <memory>

class QObject;

namespace quenwick {

// Carries tasks out on the thread of one QObject (the UI thread) for callers on any thread.
// On that thread a task runs at once; from another thread it is queued as one unit, tasks run in
// the order they were handed over, and the caller waits until its task is done. Once closed, no
// task runs any more and every waiting or later caller returns at once: a worker never waits on
// a window that has gone.
class UiThreadCalls {
public:
    explicit UiThreadCalls(QObject& context);
    ~UiThreadCalls();
    UiThreadCalls(const UiThreadCalls&) = delete;
    UiThreadCalls& operator=(const UiThreadCalls&) = delete;

    // True when the task ran to its end; false when the calls were closed before it could.
    // A queued task may outlive its caller, so it must own (capture by value) all it uses.
    bool call(std::function<void()> task);

    // From now on nothing is carried out; waiting callers are released.
    void close();
    bool closed() const;

private:
    struct Shared;
    QObject& context_;
    std::shared_ptr<Shared> shared_;  // shared with the queued tasks, which may outlive this
};

}  // namespace quenwick
