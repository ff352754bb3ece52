#include "run/run_loop.hpp"

#include <climits>

namespace quenwick {

RunTally run_archives(const std::vector<std::filesystem::path>& archives, const ArchiveCall& call,
                      ArchiveSteps& steps) {
    RunTally tally;
    tally.count = archives.size();
    for (const std::filesystem::path& archive : archives) {
        const ArchiveStep step{tally.handled + 1, tally.count, archive};
        if (!steps.go_on(step)) break;
        steps.begun(step);
        const ArchiveOutcome outcome = call(archive);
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
