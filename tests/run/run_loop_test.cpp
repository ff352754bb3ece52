/*
 * Tests run_archives on its own. RecordingSteps records each go_on, begun and done the loop makes,
 * and outcomes come from outcome_by_name. The tests check the order of those calls per archive,
 * the tally's counts, and that a refusal in go_on stops the run before that archive is called.
 */
#include "run/run_loop.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/archive_steps.hpp"

namespace quenwick::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// Steps that keep what the loop tells them, and stop before the archive named `stop_at`.
class RecordingSteps : public ArchiveSteps {
public:
    std::vector<std::string> told;
    std::string stop_at;

    // Refuses only the archive named stop_at. An empty stop_at matches none of these file names,
    // so the run goes through every archive.
    bool go_on(const ArchiveStep& next) override {
        told.push_back("go_on " + step_text(next));
        return next.archive.filename() != stop_at;
    }
    void begun(const ArchiveStep& step) override { told.push_back("begun " + step_text(step)); }
    void done(const ArchiveStep& step, const ArchiveOutcome& outcome) override {
        told.push_back("done " + step_text(step) + " " + outcome.status);
    }
};

TEST(RunLoop, GivesEachArchiveInTurnAndCountsTheOutcomes) {
    RecordingSteps steps;
    std::vector<std::string> called;
    const RunTally tally = run_archives(
        {"m/changed.miz", "m/bad.miz", "m/same.miz"},
        [&](const fs::path& archive) {
            called.push_back(archive.filename().string());
            return outcome_by_name(archive);
        },
        steps);
    EXPECT_THAT(called, ElementsAre("changed.miz", "bad.miz", "same.miz"));
    // For each archive the loop asks go_on, then begun, then done, with positions 1/3 to 3/3. The
    // next go_on comes only after the previous done.
    EXPECT_THAT(steps.told,
                ElementsAre("go_on 1/3 changed.miz", "begun 1/3 changed.miz",
                            "done 1/3 changed.miz changed", "go_on 2/3 bad.miz",
                            "begun 2/3 bad.miz", "done 2/3 bad.miz Error: bad",
                            "go_on 3/3 same.miz", "begun 3/3 same.miz", "done 3/3 same.miz same"));
    // Only changed.miz counts as changed and only bad.miz as failed; same.miz is handled but
    // unchanged.
    EXPECT_EQ(tally.count, 3u);
    EXPECT_EQ(tally.handled, 3u);
    EXPECT_EQ(tally.failed, 1u);
    EXPECT_EQ(tally.changed, 1u);
    EXPECT_FALSE(tally.stopped());
}

TEST(RunLoop, AStopIsTakenBeforeAnArchiveNeverDuringOne) {
    RecordingSteps steps;
    steps.stop_at = "same.miz";
    int calls = 0;
    const RunTally tally = run_archives(
        {"m/changed.miz", "m/same.miz", "m/bad.miz"},
        [&](const fs::path& archive) {
            ++calls;
            return outcome_by_name(archive);
        },
        steps);
    // go_on refused same.miz, so only changed.miz was called. bad.miz never reaches go_on at all,
    // as the last recorded entry shows, and the tally counts 1 handled and reports the stop.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(steps.told.back(), "go_on 2/3 same.miz");
    EXPECT_EQ(tally.handled, 1u);
    EXPECT_TRUE(tally.stopped());
}

}  // namespace
}  // namespace quenwick::test
