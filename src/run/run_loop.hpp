#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "run/archive_outcome.hpp"
#include "run/run_view.hpp"

namespace quenwick {

// What a run does to one archive: the cleaning, the restore, the reading of its mods. Called
// in the run's order; on the run's thread one archive at a time, unless the run keeps several
// side by side (then on threads of the shared pool, and the call must be safe for that).
using ArchiveCall = std::function<ArchiveOutcome(const std::filesystem::path& archive)>;

// What a run came to.
struct RunTally {
    std::size_t count = 0;    // the archives listed
    std::size_t handled = 0;  // those taken in hand, each finished
    std::size_t failed = 0;
    std::size_t changed = 0;

    bool stopped() const { return handled < count; }
};

// What a run does around each archive.
class ArchiveSteps {
public:
    virtual ~ArchiveSteps() = default;
    // Asked before each archive; false stops the run there, so that an archive is never cut
    // short.
    virtual bool go_on(const ArchiveStep& next) = 0;
    // The archive is taken in hand: before the call.
    virtual void begun(const ArchiveStep& step) = 0;
    // The call's outcome, in the run's order.
    virtual void done(const ArchiveStep& step, const ArchiveOutcome& outcome) = 0;
};

// How many archives a run may have in hand at once. One (the default): each is called on the
// run's thread after the one before it is done. More: later archives are started while earlier
// ones are still being worked on, as long as the memory their needs add up to stays within the
// budget and no two of them are one file; an archive whose need is unknown, or alone exceeds
// the budget, or whose file cannot be told apart from the others, is worked on alone.
struct SideBySide {
    unsigned most = 1;
    std::uint64_t memory_budget = 0;
    // The memory the call may take for the archive at its peak; none when it cannot be known.
    std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> memory_need;
};

// As many archives side by side as the cores allow, within the memory budget that the
// cleaning's needs are counted against.
SideBySide side_by_side_on_every_core(
    std::uint64_t memory_budget,
    std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> memory_need);

// The loop every run shares: each archive in turn, while the steps let it go on, given to the
// call, and counted. What the steps throw ends the loop and is passed on, once every archive
// in hand is finished; the call itself reports its failures in its outcome. With archives side
// by side, go_on is asked before each archive is started, which may be before the ones ahead
// of it are done; begun and done are told in the run's order, on the calling thread.
RunTally run_archives(const std::vector<std::filesystem::path>& archives, const ArchiveCall& call,
                      ArchiveSteps& steps, const SideBySide& side = {});

// A count as the progress bar takes it: a whole number, INT_MAX at most.
int progress_number(std::size_t count);

}  // namespace quenwick
