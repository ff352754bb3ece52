#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

namespace quenwick {

// Tasks of the shared pool that work through one owner's work, at most limit at once, each
// queued only when there is work that no other will take, so that none waits idle for it. The
// owner's thread, when it waits for a result, does the work itself whenever no task is at work:
// the tasks it queued may sit behind work that waits for it (see worker_pool.hpp). The team's
// one lock guards the owner's work too.
class TaskTeam {
public:
    // The owner's work, always called with the team's lock held.
    class Work {
    public:
        // How many pieces of work no task has taken yet.
        virtual std::size_t takeable() = 0;
        // Takes one piece of work (there is one) and does it, letting the lock go while it works
        // and holding it again when it returns.
        virtual void take_one(std::unique_lock<std::mutex>& lock) noexcept = 0;

    protected:
        ~Work() = default;
    };

    TaskTeam(Work& work, unsigned limit);
    // Stops the team; a task still queued in the pool then finds it gone and does nothing.
    ~TaskTeam();
    TaskTeam(const TaskTeam&) = delete;
    TaskTeam& operator=(const TaskTeam&) = delete;

    std::mutex& mutex() { return mutex_; }

    // With the lock held: queues one more task for each piece of work that no task will take,
    // within the limit. Should the pool take none, the waiting owner does the work.
    void wake() noexcept;

    // With the lock held: something a waiter waits for may have come.
    void changed() noexcept { changed_.notify_all(); }

    // With the lock held (as lock): waits until done() holds, doing the work on this thread
    // whenever no task is at work.
    template <typename Done>
    void wait_until(std::unique_lock<std::mutex>& lock, Done done) {
        while (!done()) {
            if (active_ == pending_ && !stopping_ && work_.takeable() > 0) {
                ++active_;
                work_on(lock);
                continue;
            }
            changed_.wait(lock);
        }
    }

    // Lets no more work begin and waits for the tasks at work to finish theirs; those still
    // queued are not waited for. Safe to call more than once.
    void stop() noexcept;

private:
    // What a task queued in the pool holds: the team, until it is gone.
    struct Ticket {
        std::mutex mutex;
        TaskTeam* team = nullptr;
    };
    static void start_queued(Ticket& ticket) noexcept;
    // Works until there is nothing to take; counted in active_ by the caller.
    void work_on(std::unique_lock<std::mutex>& lock) noexcept;

    Work& work_;
    const unsigned limit_;
    std::mutex mutex_;
    std::condition_variable changed_;
    unsigned active_ = 0;   // tasks queued or at work
    unsigned pending_ = 0;  // of those, queued and not yet at work
    bool stopping_ = false;
    std::shared_ptr<Ticket> ticket_;
};

}  // namespace quenwick
