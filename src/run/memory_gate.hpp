#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace quenwick {

// Lets the archives of a run into the part of their work that takes memory, in the run's order,
// as long as what those inside need together stays within the budget. One whose need is unknown
// or alone exceeds the budget goes in once it would be alone inside: it gets what a run of one
// archive at a time would have given it. As each waits only for those ahead of it, none waits
// for ever.
class MemoryGate {
public:
    explicit MemoryGate(std::uint64_t budget) : budget_(budget) {}
    MemoryGate(const MemoryGate&) = delete;
    MemoryGate& operator=(const MemoryGate&) = delete;

    // A place in the gate's order: places are given out in the order of the calls.
    class Place {
    public:
        explicit Place(MemoryGate& gate) : gate_(gate), number_(gate.new_place()) {}
        // Gives back what was let in, or the place unused, so that those behind it go on.
        ~Place() { gate_.leave(number_, need_, entered_); }
        Place(const Place&) = delete;
        Place& operator=(const Place&) = delete;

        // Waits until the places ahead have gone in or gone, and need fits. Once only.
        void enter(std::optional<std::uint64_t> need);

    private:
        MemoryGate& gate_;
        const std::size_t number_;
        std::optional<std::uint64_t> need_;
        bool entered_ = false;
    };

private:
    std::size_t new_place();
    void leave(std::size_t place, std::optional<std::uint64_t> need, bool entered) noexcept;
    bool fits(std::optional<std::uint64_t> need) const;
    void pass(std::size_t place);

    const std::uint64_t budget_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<bool> passed_;  // for each place, whether it went in or was given back
    std::size_t next_ = 0;      // the first place that has not: whose turn it is to go in
    std::size_t inside_ = 0;
    std::uint64_t in_use_ = 0;
    bool alone_inside_ = false;
};

}  // namespace quenwick
