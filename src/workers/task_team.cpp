#include "workers/task_team.hpp"

#include <algorithm>

#include "workers/worker_pool.hpp"

namespace quenwick {

TaskTeam::TaskTeam(Work& work, unsigned limit)
    : work_(work), limit_(std::max(limit, 1u)), ticket_(std::make_shared<Ticket>()) {
    ticket_->team = this;
}

TaskTeam::~TaskTeam() {
    {
        const std::lock_guard lock(ticket_->mutex);
        ticket_->team = nullptr;
    }
    stop();
}

void TaskTeam::wake() noexcept {
    if (stopping_) return;
    const std::size_t work = work_.takeable();
    while (pending_ < work && active_ < limit_) {
        ++active_;
        ++pending_;
        if (!WorkerPool::shared().post([ticket = ticket_] { start_queued(*ticket); })) {
            --active_;
            --pending_;
            return;  // the waiting owner does the work (see wait_until)
        }
    }
}

void TaskTeam::start_queued(Ticket& ticket) noexcept {
    std::unique_lock held(ticket.mutex);
    if (ticket.team == nullptr) return;
    // Counted at work before the ticket is let go, so that the team waits for this task.
    TaskTeam& team = *ticket.team;
    std::unique_lock lock(team.mutex_);
    --team.pending_;
    held.unlock();
    team.work_on(lock);
}

void TaskTeam::work_on(std::unique_lock<std::mutex>& lock) noexcept {
    while (!stopping_ && work_.takeable() > 0) work_.take_one(lock);
    --active_;
    // Told with the lock held: once it is let go, the team may be gone.
    changed_.notify_all();
}

void TaskTeam::stop() noexcept {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    changed_.wait(lock, [this] { return active_ == pending_; });
}

}  // namespace quenwick
