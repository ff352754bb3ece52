#pragma once

#include <cstddef>
#include <filesystem>

#include "run/archive_outcome.hpp"

namespace quenwick {

// Where a run stands with one archive: its position among the run's archives (from 1), their
// number, and the archive's path (for a restore the archive, not its backup). A mention passed
// over stands at no position (0).
struct ArchiveStep {
    std::size_t position = 0;
    std::size_t count = 0;
    const std::filesystem::path& archive;
};

// What a run came to.
struct RunTally {
    std::size_t count = 0;    // the archives listed
    std::size_t handled = 0;  // those taken in hand, each finished
    std::size_t failed = 0;
    std::size_t changed = 0;

    bool stopped() const { return handled < count; }
};

// What a run tells as it goes, in this order: each mention of a file listed before passed over
// (done, passed_over), the number of archives found, each archive begun and then done with its
// outcome, and the end with its tally (of none, when none was found). Told on the run's thread.
// A listener takes the events it shows; the others are nothing by default.
class RunEvents {
public:
    virtual ~RunEvents() = default;
    virtual void archives_found(std::size_t /*count*/) {}
    virtual void archive_begun(const ArchiveStep& /*step*/) {}
    virtual void archive_done(const ArchiveStep& /*step*/, const ArchiveOutcome& /*outcome*/) {}
    virtual void run_ended(const RunTally& /*tally*/) {}
};

}  // namespace quenwick
