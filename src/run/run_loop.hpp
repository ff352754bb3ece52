#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

#include "run/archive_outcome.hpp"
#include "run/run_view.hpp"

namespace quenwick {

// What a run does to one archive: the cleaning, the restore, the reading of its mods. Called
// on the run's thread, one archive at a time, in the run's order.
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

// The loop every run shares: each archive in turn, while the steps let it go on, given to the
// call, and counted. What the steps throw ends the loop and is passed on; the call itself
// reports its failures in its outcome.
RunTally run_archives(const std::vector<std::filesystem::path>& archives, const ArchiveCall& call,
                      ArchiveSteps& steps);

// A count as the progress bar takes it: a whole number, INT_MAX at most.
int progress_number(std::size_t count);

}  // namespace quenwick
