#include "run/run_loop.hpp"

#include <algorithm>
#include <climits>
#include <deque>
#include <memory>
#include <thread>
#include <utility>

#include "platform/native_file.hpp"
#include "platform/usable_cores.hpp"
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

// One archive in hand. The outcome is declared before the task, so that the task (whose
// destructor waits for the call) is gone before what the call writes to.
struct InHand {
    std::size_t index = 0;
    std::optional<FileKey> key;
    std::uint64_t need = 0;
    bool alone = false;
    ArchiveOutcome outcome;
    std::unique_ptr<zip::PooledTask> task;  // none: called on the run's thread when its turn comes
};

// The archives in hand, started in the run's order and taken back in it.
class InHandList {
public:
    InHandList(const std::vector<fs::path>& archives, const SideBySide& side)
        : archives_(archives), side_(side) {
        if (side_.most > 1) {
            // The files are told apart before any of them is worked on, since a cleaning puts a
            // new file in its archive's place.
            keys_.reserve(archives_.size());
            for (const fs::path& archive : archives_) keys_.push_back(key_of(archive));
        }
    }

    bool empty() const { return list_.empty(); }

    // Whether the archive at index may be started beside those in hand.
    bool may_start(std::size_t index) {
        if (list_.empty()) return true;
        if (side_.most <= 1 || list_.size() >= side_.most) return false;
        const std::optional<FileKey>& key = keys_[index];
        if (!key) return false;
        for (const auto& held : list_) {
            if (held->alone || held->key == key) return false;
        }
        const std::optional<std::uint64_t> need = need_of(index);
        return need && *need <= side_.memory_budget && in_use_ <= side_.memory_budget - *need;
    }

    void start(std::size_t index, const ArchiveCall& call) {
        auto held = std::make_unique<InHand>();
        held->index = index;
        if (side_.most > 1) {
            held->key = keys_[index];
            const std::optional<std::uint64_t> need = need_of(index);
            held->need = need.value_or(0);
            held->alone = !held->key || !need || *need > side_.memory_budget;
            in_use_ += held->need;
            InHand* target = held.get();
            const fs::path& archive = archives_[index];
            held->task = std::make_unique<zip::PooledTask>(
                [target, &archive, &call] { target->outcome = call(archive); });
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
            held.outcome = call(archives_[held.index]);
        }
        ArchiveOutcome outcome = std::move(held.outcome);
        in_use_ -= held.need;
        list_.pop_front();
        return outcome;
    }

private:
    std::optional<std::uint64_t> need_of(std::size_t index) {
        if (!side_.memory_need) return std::nullopt;
        if (needs_.first != index || !needs_.second) {
            needs_ = {index, side_.memory_need(archives_[index])};
        }
        return needs_.second;
    }

    const std::vector<fs::path>& archives_;
    const SideBySide& side_;
    std::vector<std::optional<FileKey>> keys_;
    std::uint64_t in_use_ = 0;
    // The need last asked for: the next archive's, asked again while it waits its turn.
    std::pair<std::size_t, std::optional<std::uint64_t>> needs_{SIZE_MAX, std::nullopt};
    std::deque<std::unique_ptr<InHand>> list_;
};

}  // namespace

SideBySide side_by_side_on_every_core(
    std::uint64_t memory_budget,
    std::function<std::optional<std::uint64_t>(const fs::path&)> memory_need) {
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
