/*
 * Checks that a run over archives reports both through the RunReport calls and through the
 * RunEvents hooks. EventsReport implements both interfaces and appends every call to one list, so
 * the test can compare how the two interleave. Outcomes come from outcome_by_name, chosen by file
 * name, and run_in_report wraps the report into the LiveReport that run_over_archives uses.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run/live_view.hpp"
#include "run/run_events.hpp"
#include "run/view_run.hpp"
#include "support/archive_steps.hpp"
#include "support/test_support.hpp"

namespace quenwick::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// The run's texts; the expected strings show where each lands, e.g. "processing" in "Starting
// processing", "Process" in "--- Process completed ---", and "cleaned" in the error notice.
const RunWords words = {"No valid .miz files found.",
                        "processing",
                        "Processing: ",
                        "Process",
                        "Processing",
                        "file(s)",
                        "cleaned"};

// The string after the switch is reached only for a value outside the four kinds.
const char* kind_text(ArchiveOutcome::Kind kind) {
    switch (kind) {
        case ArchiveOutcome::Kind::cleaned:
            return "cleaned";
        case ArchiveOutcome::Kind::unchanged:
            return "unchanged";
        case ArchiveOutcome::Kind::failed:
            return "failed";
        case ArchiveOutcome::Kind::passed_over:
            return "passed over";
    }
    return "";
}

// A report without a window that keeps its calls and its run's events in one list, in the
// order they came.
class EventsReport : public RunReport, public RunEvents {
public:
    std::vector<std::string> told;

    void log(std::string_view message) override { told.push_back("log: " + std::string(message)); }
    void show_error(std::string_view title, std::string_view text) override {
        told.push_back("show_error " + std::string(title) + " / " + std::string(text));
    }
    void show_info(std::string_view title, std::string_view text) override {
        told.push_back("show_info " + std::string(title) + " / " + std::string(text));
    }
    void flush_display() override { told.push_back("flush_display"); }
    // Returning itself sends the run's events into the same told list as the report's calls.
    RunEvents* events() override { return this; }

    void archives_found(std::size_t count) override {
        told.push_back("found " + std::to_string(count));
    }
    void archive_begun(const ArchiveStep& step) override {
        told.push_back("begun " + step_text(step));
    }
    void archive_done(const ArchiveStep& step, const ArchiveOutcome& outcome) override {
        told.push_back("done " + step_text(step) + " " + kind_text(outcome.kind) + ": " +
                       outcome.status);
    }
    void run_ended(const RunTally& tally) override {
        told.push_back("ended " + std::to_string(tally.handled) + " of " +
                       std::to_string(tally.count) + ", " + std::to_string(tally.failed) +
                       " failed, " + std::to_string(tally.changed) + " changed");
    }
};

// Each event follows the report's own calls for it, with its kind of outcome; a console (no
// window) gets neither progress nor Start.
TEST(RunEvents, FollowTheReportsCallsForEachWithTheOutcomesKind) {
    TempDir dir;
    for (const char* name : {"changed.miz", "bad.miz", "same.miz"}) write_file(dir / name, name);
    EventsReport report;
    run_in_report(report, [&](LiveReport& live) {
        // changed.miz appears twice. The repeat is logged and reported as done at position 0/0
        // before the start line, so the run counts 3 files, not 4.
        run_over_archives(
            live, words,
            {dir / "changed.miz", dir / "bad.miz", dir / "changed.miz", dir / "same.miz"},
            outcome_by_name);
    });
    const std::string repeat =
        "Passed over: 'changed.miz' is the same file as 'changed.miz', earlier in this run.";
    // Each archive's event follows the report's own calls for it. The tally gives 3 handled, 1
    // failed (bad.miz) and 1 changed (changed.miz), and same.miz counts as unchanged.
    EXPECT_THAT(
        report.told,
        ElementsAre("log: " + repeat, "done 0/0 changed.miz passed over: " + repeat,
                    "log: Starting processing of 3 file(s)...\n", "found 3",
                    "log: Processing: changed.miz", "begun 1/3 changed.miz", "log: -> changed\n",
                    "flush_display", "done 1/3 changed.miz cleaned: changed",
                    "log: Processing: bad.miz", "begun 2/3 bad.miz", "log: -> Error: bad\n",
                    "flush_display", "done 2/3 bad.miz failed: Error: bad",
                    "log: Processing: same.miz", "begun 3/3 same.miz", "log: -> same\n",
                    "flush_display", "done 3/3 same.miz unchanged: same",
                    "log: --- Process completed ---",
                    "show_error Finished / Processing finished with errors: 1 of 3 file(s) could "
                    "not be cleaned. See the log.",
                    "ended 3 of 3, 1 failed, 1 changed"));
}

TEST(RunEvents, ARunThatFindsNothingEndsWithAnEmptyTally) {
    EventsReport report;
    // An empty list logs the first of the words and still reports found 0 and a zero tally, with
    // no start line or notice.
    run_in_report(report,
                  [&](LiveReport& live) { run_over_archives(live, words, {}, outcome_by_name); });
    EXPECT_THAT(report.told, ElementsAre("log: No valid .miz files found.", "found 0",
                                         "ended 0 of 0, 0 failed, 0 changed"));
}

}  // namespace
}  // namespace quenwick::test
