#include "run/run_loop.hpp"

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <utility>

#include "platform/memory_pages.hpp"
#include "platform/native_file.hpp"
#include "platform/threads.hpp"
#include "run/memory_gate.hpp"
#include "workers/worker_pool.hpp"

namespace quenwick {

namespace fs = std::filesystem;

namespace {

// The run's gate as one archive's cleaning sees it: its place in the run's order, and its
// need counted from the entries its central directory declares.
class GateTurn final : public CleaningGate {
public:
    GateTurn(MemoryGate& gate, const SideBySide& side, unsigned lanes)
        : place_(gate), side_(side), lanes_(lanes) {}

    std::uint64_t largest_held_before_turn() const override { return side_.memory_budget / lanes_; }

    void wait_for_memory(const std::vector<zip::FileHeader>& files) override {
        std::optional<std::uint64_t> need;
        if (side_.memory_need) need = side_.memory_need(files);
        place_.enter(need);
    }

private:
    MemoryGate::Place place_;
    const SideBySide& side_;
    const unsigned lanes_;
};

// One archive in hand. The outcome and the turn are declared before the task, so that the task
// (whose destructor waits for the call) is gone before what the call uses.
struct InHand {
    std::size_t index = 0;
    std::optional<FileKey> key;
    ArchiveOutcome outcome;
    std::optional<GateTurn> turn;
    bool finished = false;  // its call has returned, however (under the list's lock)
    // None: called on the run's thread when it is the oldest (one at a time, or no memory to
    // queue it).
    std::unique_ptr<PooledTask> task;
};

// The archives in hand, started in the run's order and taken back in it. Side by side, an
// archive that is done frees its lane at once: the next ones may start while an older one is
// still being worked on, and its outcome waits to be taken back in turn.
class InHandList {
public:
    InHandList(const std::vector<fs::path>& archives, const SideBySide& side)
        : archives_(archives),
          side_(side),
          lanes_(lanes_for(side.most)),
          gate_(side.memory_budget) {
        if (lanes_ > 1) {
            // The files are told apart before any of them is worked on, since a cleaning puts a
            // new file in its archive's place.
            keys_.reserve(archives_.size());
            for (const fs::path& archive : archives_) keys_.push_back(key_of(archive));
        }
    }

    bool empty() const { return list_.empty(); }

    // Whether the archive at index may be started beside those being worked on. Nothing of it
    // is read: its memory is asked for at the gate, once its backup is copied.
    bool may_start(std::size_t index) {
        if (lanes_ <= 1) return list_.empty();
        const std::lock_guard lock(mutex_);
        // A lane freed after this look is news to the run's thread, even before it waits.
        freed_seen_ = lanes_freed_;
        if (working_ == 0) return true;
        if (working_ >= lanes_) return false;
        const std::optional<FileKey>& key = keys_[index];
        if (!key) return false;
        for (const auto& held : list_) {
            if (!held->finished && (!held->key || held->key == key)) return false;
        }
        return true;
    }

    void start(std::size_t index, const ArchiveCall& call) {
        auto held = std::make_unique<InHand>();
        held->index = index;
        if (lanes_ > 1) {
            held->key = keys_[index];
            held->turn.emplace(gate_, side_, lanes_);
            InHand* target = held.get();
            const fs::path& archive = archives_[index];
            {
                const std::lock_guard lock(mutex_);
                ++working_;
            }
            auto job = [this, target, &archive, &call] {
                // The turn is given back as soon as the call returns, however it returns, so
                // that those behind it need not wait for the run's thread to take it; then the
                // lane is free.
                const struct GiveBack {
                    InHandList& list;
                    InHand& held;
                    ~GiveBack() {
                        held.turn.reset();
                        list.finished(held);
                    }
                } give_back{*this, *target};
                target->outcome = call(archive, &*target->turn);
            };
            try {
                held->task = std::make_unique<PooledTask>(std::move(job));
            } catch (const std::bad_alloc&) {  // the run's thread calls it in its turn
            }
        }
        list_.push_back(std::move(held));
    }

    std::size_t front_index() const { return list_.front()->index; }

    // Waits until the oldest archive is done (true) or, when lanes_wanted, until another one
    // frees its lane after the last look at whether the next may start (false). An oldest that the
    // pool could not queue is called on this thread; one that is queued is taken by a pool thread
    // (see the argument in worker_pool.hpp).
    bool wait_for_front(bool lanes_wanted) {
        InHand& front = *list_.front();
        if (!front.task || !front.task->queued()) return true;
        if (lanes_wanted) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return front.finished || lanes_freed_ != freed_seen_; });
            if (!front.finished) return false;
        }
        front.task->wait();
        return true;
    }

    // The oldest archive's outcome, once it is done; it is then no longer in hand. What the
    // call threw is passed on.
    ArchiveOutcome take_front(const ArchiveCall& call) {
        InHand& held = *list_.front();
        if (held.task) {
            held.task->wait();
        } else if (held.turn) {
            held.outcome = call(archives_[held.index], &*held.turn);
            held.turn.reset();
            finished(held);
        } else {
            held.outcome = call(archives_[held.index], nullptr);
        }
        ArchiveOutcome outcome = std::move(held.outcome);
        list_.pop_front();
        return outcome;
    }

private:
    // Each archive side by side holds a pool thread of its own, so no more are started than the
    // pool has threads; with one or none, the archives are called on the run's thread in turn.
    static unsigned lanes_for(unsigned most) {
        if (most <= 1) return 1;
        return std::max(std::min(most, WorkerPool::shared().threads()), 1u);
    }

    void finished(InHand& held) noexcept {
        {
            const std::lock_guard lock(mutex_);
            held.finished = true;
            --working_;
            ++lanes_freed_;
        }
        changed_.notify_all();
    }

    const std::vector<fs::path>& archives_;
    const SideBySide& side_;
    const unsigned lanes_;
    std::vector<std::optional<FileKey>> keys_;
    MemoryGate gate_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t working_ = 0;      // archives started and not yet done
    std::size_t lanes_freed_ = 0;  // archives done so far
    std::size_t freed_seen_ = 0;   // lanes_freed_ at the last look at whether the next may start
    // Declared last: every archive in hand is done, and has given its turn back, before the
    // gate and the lock go.
    std::deque<std::unique_ptr<InHand>> list_;
};

}  // namespace

SideBySide side_by_side_on_every_core(
    std::uint64_t memory_budget,
    std::function<std::uint64_t(const std::vector<zip::FileHeader>&)> memory_need) {
    return {usable_cores(), memory_budget, std::move(memory_need)};
}

RunTally run_archives(const std::vector<fs::path>& archives, const ArchiveCall& call,
                      ArchiveSteps& steps, const SideBySide& side) {
    RunTally tally;
    tally.count = archives.size();
    InHandList in_hand(archives, side);
    std::size_t next = 0;
    bool stopping = false;
    std::size_t told_begun = SIZE_MAX;  // the archive whose begun was told last
    for (;;) {
        while (!stopping && next < archives.size() && in_hand.may_start(next)) {
            if (!steps.go_on({next + 1, tally.count, archives[next]})) {
                stopping = true;
                break;
            }
            in_hand.start(next++, call);
        }
        if (in_hand.empty()) break;
        const std::size_t index = in_hand.front_index();
        const ArchiveStep step{index + 1, tally.count, archives[index]};
        if (told_begun != index) {
            steps.begun(step);
            told_begun = index;
        }
        // While the oldest is worked on, lanes that others free are filled with the next ones.
        if (!in_hand.wait_for_front(!stopping && next < archives.size())) continue;
        const ArchiveOutcome outcome = in_hand.take_front(call);
        ++tally.handled;
        if (outcome.failed()) ++tally.failed;
        if (outcome.changed()) ++tally.changed;
        steps.done(step, outcome);
    }
    // What the run's cleanings freed, kept for the next one, goes back to the system.
    give_back_freed_memory();
    return tally;
}

int progress_number(std::size_t count) {
    return count > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(count);
}

}  // namespace quenwick
