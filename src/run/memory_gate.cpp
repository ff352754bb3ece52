/*
 * Admits places in the order new_place numbered them. enter waits under mutex_ until its place is
 * next_ and its need fits, then counts it as inside. leave, run from Place's destructor, frees
 * that memory or marks an unused place as passed, so the places behind it go on.
 */
#include "run/memory_gate.hpp"

namespace quenwick {

std::size_t MemoryGate::new_place() {
    const std::lock_guard lock(mutex_);
    passed_.push_back(false);
    return passed_.size() - 1;
}

bool MemoryGate::fits(std::optional<std::uint64_t> need) const {
    if (alone_inside_) return false;
    if (!need || *need > budget_) return inside_ == 0;
    // Subtracting from budget_ instead of adding to in_use_ cannot overflow. With a budget of 100
    // and 70 in use, a need of 30 fits (70 <= 70) and 31 does not (70 > 69).
    return in_use_ <= budget_ - *need;
}

void MemoryGate::pass(std::size_t place) {
    passed_[place] = true;
    while (next_ < passed_.size() && passed_[next_]) ++next_;
}

void MemoryGate::Place::enter(std::optional<std::uint64_t> need) {
    if (entered_) return;
    std::unique_lock lock(gate_.mutex_);
    gate_.changed_.wait(lock, [&] { return gate_.next_ == number_ && gate_.fits(need); });
    need_ = need;
    entered_ = true;
    ++gate_.inside_;
    if (!need || *need > gate_.budget_) {
        gate_.alone_inside_ = true;
    } else {
        gate_.in_use_ += *need;
    }
    gate_.pass(number_);
    lock.unlock();
    gate_.changed_.notify_all();
}

void MemoryGate::leave(std::size_t place, std::optional<std::uint64_t> need,
                       bool entered) noexcept {
    {
        const std::lock_guard lock(mutex_);
        if (entered) {
            --inside_;
            if (!need || *need > budget_) {
                alone_inside_ = false;
            } else {
                in_use_ -= *need;
            }
        } else {
            pass(place);
        }
    }
    changed_.notify_all();
}

}  // namespace quenwick
