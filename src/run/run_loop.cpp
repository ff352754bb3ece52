#include "run/run_loop.hpp"

#include <algorithm>
#include <climits>
#include <deque>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "platform/native_file.hpp"
#include "platform/usable_cores.hpp"
#include "run/memory_gate.hpp"
#include "zip/worker_pool.hpp"

namespace quenwick {

namespace fs = std::filesystem;

namespace {

// Which file an archive's path names (links followed, so that a hard link, a symbolic link and
// another spelling of the name all tell the same file); none when it cannot be read.
struct FileKey {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    bool operator==(const FileKey&) const = default;
};

std::optional<FileKey> key_of(const fs::path& archive) {
    try {
        const FileIdentity identity = identity_of(archive);
        return FileKey{identity.device, identity.file};
    } catch (...) {
        return std::nullopt;
    }
}

// The run's gate as one archive's cleaning sees it: its place in the run's order, and its
// need counted from the entries its central directory declares.
class GateTurn final : public CleaningGate {
public:
    GateTurn(MemoryGate& gate, const SideBySide& side) : place_(gate), side_(side) {}

    void wait_for_memory(const std::vector<zip::FileHeader>& files) override {
        std::optional<std::uint64_t> need;
        if (side_.memory_need) need = side_.memory_need(files);
        place_.enter(need);
    }

private:
    MemoryGate::Place place_;
    const SideBySide& side_;
};

// One archive in hand. The outcome and the turn are declared before the task, so that the task
// (whose destructor waits for the call) is gone before what the call uses.
struct InHand {
    std::size_t index = 0;
    std::optional<FileKey> key;
    ArchiveOutcome outcome;
    std::optional<GateTurn> turn;
    std::unique_ptr<zip::PooledTask> task;  // none: called on the run's thread when its turn comes
};

// The archives in hand, started in the run's order and taken back in it.
class InHandList {
public:
    InHandList(const std::vector<fs::path>& archives, const SideBySide& side)
        : archives_(archives), side_(side), gate_(side.memory_budget) {
        if (side_.most > 1) {
            // The files are told apart before any of them is worked on, since a cleaning puts a
            // new file in its archive's place.
            keys_.reserve(archives_.size());
            for (const fs::path& archive : archives_) keys_.push_back(key_of(archive));
        }
    }

    bool empty() const { return list_.empty(); }

    // Whether the archive at index may be started beside those in hand. Nothing of it is read:
    // its memory is asked for at the gate, once its backup is copied.
    bool may_start(std::size_t index) const {
        if (list_.empty()) return true;
        if (side_.most <= 1 || list_.size() >= side_.most) return false;
        const std::optional<FileKey>& key = keys_[index];
        if (!key) return false;
        for (const auto& held : list_) {
            if (!held->key || held->key == key) return false;
        }
        return true;
    }

    void start(std::size_t index, const ArchiveCall& call) {
        auto held = std::make_unique<InHand>();
        held->index = index;
        if (side_.most > 1) {
            held->key = keys_[index];
            held->turn.emplace(gate_, side_);
            InHand* target = held.get();
            const fs::path& archive = archives_[index];
            held->task = std::make_unique<zip::PooledTask>([target, &archive, &call] {
                // The turn is given back as soon as the call returns, however it returns, so
                // that those behind it need not wait for the run's thread to take it.
                const struct GiveBack {
                    std::optional<GateTurn>& turn;
                    ~GiveBack() { turn.reset(); }
                } give_back{target->turn};
                target->outcome = call(archive, &*target->turn);
            });
        }
        list_.push_back(std::move(held));
    }

    std::size_t front_index() const { return list_.front()->index; }

    // The oldest archive's outcome, once it is done; it is then no longer in hand. What the
    // call threw is passed on.
    ArchiveOutcome take_front(const ArchiveCall& call) {
        InHand& held = *list_.front();
        if (held.task) {
            held.task->wait();
        } else {
            held.outcome = call(archives_[held.index], nullptr);
        }
        ArchiveOutcome outcome = std::move(held.outcome);
        list_.pop_front();
        return outcome;
    }

private:
    const std::vector<fs::path>& archives_;
    const SideBySide& side_;
    std::vector<std::optional<FileKey>> keys_;
    MemoryGate gate_;
    // Declared after the gate: every archive in hand gives its turn back before the gate goes.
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
        steps.begun(step);
        const ArchiveOutcome outcome = in_hand.take_front(call);
        ++tally.handled;
        if (outcome.failed()) ++tally.failed;
        if (outcome.changed) ++tally.changed;
        steps.done(step, outcome);
    }
    return tally;
}

int progress_number(std::size_t count) {
    return count > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(count);
}

}  // namespace quenwick
