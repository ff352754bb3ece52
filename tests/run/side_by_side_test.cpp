#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "run/run_loop.hpp"
#include "support/test_support.hpp"
#include "zip/zip_format.hpp"

namespace quenwick::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;

// Steps that keep what the loop tells them; go_on says no from the archive named stop_at on.
class OrderSteps : public ArchiveSteps {
public:
    std::vector<std::string> told;
    std::string stop_at;
    std::string throw_at;  // done() of this archive throws, as a view that went does

    bool go_on(const ArchiveStep& next) override { return next.archive.filename() != stop_at; }
    void begun(const ArchiveStep& step) override { told.push_back("begun " + name(step)); }
    void done(const ArchiveStep& step, const ArchiveOutcome& outcome) override {
        told.push_back("done " + name(step) + " " + outcome.status);
        if (step.archive.filename() == throw_at) throw 1;
    }

private:
    static std::string name(const ArchiveStep& step) {
        return std::to_string(step.position) + " " + step.archive.filename().string();
    }
};

// Which archives are in hand at once, as the calls see it.
class InHandWatch {
public:
    // Marks the archive in hand for a while; the others' sets are seen from it.
    ArchiveOutcome hold(const fs::path& archive, std::chrono::milliseconds time) {
        const std::string name = archive.filename().string();
        {
            std::lock_guard lock(mutex_);
            for (const std::string& other : now_)
                met_.insert({std::min(name, other), std::max(name, other)});
            now_.insert(name);
            most_ = std::max(most_, now_.size());
        }
        std::this_thread::sleep_for(time);
        std::lock_guard lock(mutex_);
        now_.erase(name);
        finished_.push_back(name);
        return ArchiveOutcome::done(name);
    }

    bool met(const std::string& a, const std::string& b) const {
        std::lock_guard lock(mutex_);
        return met_.count({std::min(a, b), std::max(a, b)}) > 0;
    }
    std::size_t most() const {
        std::lock_guard lock(mutex_);
        return most_;
    }
    std::size_t in_hand() const {
        std::lock_guard lock(mutex_);
        return now_.size();
    }
    std::vector<std::string> finished() const {
        std::lock_guard lock(mutex_);
        return finished_;
    }

private:
    mutable std::mutex mutex_;
    std::set<std::string> now_;
    std::set<std::pair<std::string, std::string>> met_;
    std::vector<std::string> finished_;
    std::size_t most_ = 0;
};

// Files on disk, so that the loop can tell them apart by their identity.
class SideBySideRun : public ::testing::Test {
protected:
    std::vector<fs::path> files(std::initializer_list<const char*> names) {
        std::vector<fs::path> made;
        for (const char* name : names) {
            write_file(dir / name, name);
            made.push_back(dir / name);
        }
        return made;
    }

    // A memory need of each entry's size, against a budget of 100.
    static SideBySide side(unsigned most) {
        return {most, 100, [](const std::vector<zip::FileHeader>& files) {
                    std::uint64_t need = 0;
                    for (const zip::FileHeader& file : files) need += file.uncompressed_size;
                    return need;
                }};
    }

    // A call that asks the gate for the archive's need, as a cleaning does once its backup is
    // copied, and is then in hand for a while.
    ArchiveCall held_after_the_gate(std::map<std::string, std::uint64_t> needs,
                                    std::chrono::milliseconds time) {
        return [this, needs, time](const fs::path& archive, CleaningGate* gate) {
            const auto found = needs.find(archive.filename().string());
            zip::FileHeader file;
            file.uncompressed_size = found == needs.end() ? 10 : found->second;
            if (gate) gate->wait_for_memory({file});
            return watch.hold(archive, time);
        };
    }

    TempDir dir;
    OrderSteps steps;
    InHandWatch watch;
};

TEST_F(SideBySideRun, LaterArchivesFinishingFirstAreToldInTheRunsOrder) {
    const std::vector<fs::path> archives = files({"a.miz", "b.miz", "c.miz"});
    const RunTally tally = run_archives(
        archives,
        [&](const fs::path& archive) {
            // The first takes longest, the last least; two lanes, which any machine of two
            // cores or more gives.
            const char first = archive.filename().string()[0];
            return watch.hold(archive, first == 'a' ? 300ms : first == 'b' ? 150ms : 10ms);
        },
        steps, side(2));
    EXPECT_THAT(watch.finished(), ElementsAre("b.miz", "c.miz", "a.miz"));
    EXPECT_THAT(steps.told,
                ElementsAre("begun 1 a.miz", "done 1 a.miz a.miz", "begun 2 b.miz",
                            "done 2 b.miz b.miz", "begun 3 c.miz", "done 3 c.miz c.miz"));
    EXPECT_EQ(tally.handled, 3u);
    EXPECT_FALSE(tally.stopped());
}

TEST_F(SideBySideRun, ASlowArchiveHoldsUpNoLaneAndIsStillToldFirst) {
    // Two lanes: while a is worked on, the others go through the second lane one after another.
    const std::vector<fs::path> archives = files({"a.miz", "b.miz", "c.miz", "d.miz", "e.miz"});
    run_archives(
        archives,
        [&](const fs::path& archive) {
            return watch.hold(archive, archive.filename() == "a.miz" ? 600ms : 20ms);
        },
        steps, side(2));
    EXPECT_THAT(watch.finished(), ElementsAre("b.miz", "c.miz", "d.miz", "e.miz", "a.miz"));
    EXPECT_EQ(watch.most(), 2u);
    EXPECT_THAT(steps.told, ElementsAre("begun 1 a.miz", "done 1 a.miz a.miz", "begun 2 b.miz",
                                        "done 2 b.miz b.miz", "begun 3 c.miz", "done 3 c.miz c.miz",
                                        "begun 4 d.miz", "done 4 d.miz d.miz", "begun 5 e.miz",
                                        "done 5 e.miz e.miz"));
}

TEST_F(SideBySideRun, OneFileUnderTwoNamesIsNeverInHandTwice) {
    std::vector<fs::path> archives = files({"a.miz", "b.miz"});
    fs::create_hard_link(dir / "a.miz", dir / "hard.miz");
    archives.push_back(dir / "hard.miz");
    // Windows lets only some users make symbolic links.
    std::error_code no_link;
    fs::create_symlink(dir / "b.miz", dir / "soft.miz", no_link);
    if (!no_link) archives.push_back(dir / "soft.miz");
    archives.push_back(dir / "gone.miz");
    archives.push_back(dir / "c.miz");
    write_file(dir / "c.miz", "c");
    run_archives(
        archives, [&](const fs::path& archive) { return watch.hold(archive, 50ms); }, steps,
        side(8));
    EXPECT_FALSE(watch.met("a.miz", "hard.miz"));
    EXPECT_FALSE(watch.met("b.miz", "soft.miz"));
    // A file that cannot be told apart is worked on alone.
    for (const char* other : {"a.miz", "b.miz", "hard.miz", "soft.miz", "c.miz"}) {
        EXPECT_FALSE(watch.met("gone.miz", other)) << other;
    }
    EXPECT_TRUE(watch.met("a.miz", "b.miz"));
    EXPECT_GE(watch.most(), 2u);
    EXPECT_EQ(steps.told.size(), 2 * archives.size());
}

TEST_F(SideBySideRun, NeedsStayWithinTheBudgetAndTooLargeANeedRunsAlone) {
    // The budget is 100: a and b (60 each) never meet; big (500) runs alone.
    const std::vector<fs::path> archives =
        files({"a.miz", "b.miz", "c.miz", "big.miz", "d.miz", "e.miz"});
    run_archives(
        archives,
        held_after_the_gate({{"a.miz", 60}, {"b.miz", 60}, {"c.miz", 30}, {"big.miz", 500}}, 40ms),
        steps, side(8));
    EXPECT_FALSE(watch.met("a.miz", "b.miz"));
    EXPECT_TRUE(watch.met("b.miz", "c.miz"));
    for (const char* name : {"a.miz", "b.miz", "c.miz", "d.miz", "e.miz"}) {
        EXPECT_FALSE(watch.met("big.miz", name)) << name;
    }
    EXPECT_EQ(watch.finished().size(), archives.size());
    EXPECT_EQ(steps.told.size(), 2 * archives.size());
}

TEST_F(SideBySideRun, AnArchiveWaitingAloneIsNotOvertaken) {
    // big waits for a to be done; c, which would fit beside a, waits behind big.
    const std::vector<fs::path> archives = files({"a.miz", "big.miz", "c.miz"});
    const ArchiveCall timed = held_after_the_gate({{"big.miz", 500}}, 40ms);
    run_archives(
        archives,
        [&](const fs::path& archive, CleaningGate* gate) {
            if (archive.filename() != "a.miz") return timed(archive, gate);
            zip::FileHeader file;
            file.uncompressed_size = 60;
            if (gate) gate->wait_for_memory({file});
            return watch.hold(archive, 300ms);
        },
        steps, side(8));
    EXPECT_FALSE(watch.met("a.miz", "big.miz"));
    EXPECT_FALSE(watch.met("a.miz", "c.miz"));
    EXPECT_THAT(watch.finished(), ElementsAre("a.miz", "big.miz", "c.miz"));
}

TEST_F(SideBySideRun, ACallThatNeverReachesTheGateHoldsNoOneUp) {
    // a fails before it asks for memory (as a cleaning whose backup cannot be made); b and c
    // still go through, beside each other.
    const std::vector<fs::path> archives = files({"a.miz", "b.miz", "c.miz"});
    const ArchiveCall timed = held_after_the_gate({}, 100ms);
    const RunTally tally = run_archives(
        archives,
        [&](const fs::path& archive, CleaningGate* gate) {
            if (archive.filename() == "a.miz") return ArchiveOutcome::failure("Error: a");
            return timed(archive, gate);
        },
        steps, side(8));
    EXPECT_TRUE(watch.met("b.miz", "c.miz"));
    EXPECT_EQ(tally.failed, 1u);
    EXPECT_EQ(steps.told.front(), "begun 1 a.miz");
    EXPECT_EQ(steps.told[1], "done 1 a.miz Error: a");
}

TEST_F(SideBySideRun, NoMoreThanTheLanesAreInHand) {
    const std::vector<fs::path> archives = files({"a.miz", "b.miz", "c.miz", "d.miz", "e.miz"});
    run_archives(
        archives, [&](const fs::path& archive) { return watch.hold(archive, 40ms); }, steps,
        side(2));
    EXPECT_EQ(watch.most(), 2u);
}

TEST_F(SideBySideRun, AStopStartsNoFurtherArchiveAndCountsThoseInHand) {
    const std::vector<fs::path> archives = files({"a.miz", "b.miz", "c.miz", "d.miz"});
    steps.stop_at = "c.miz";
    const RunTally tally = run_archives(
        archives, [&](const fs::path& archive) { return watch.hold(archive, 30ms); }, steps,
        side(8));
    EXPECT_THAT(watch.finished(), ::testing::UnorderedElementsAre("a.miz", "b.miz"));
    EXPECT_THAT(steps.told, ElementsAre("begun 1 a.miz", "done 1 a.miz a.miz", "begun 2 b.miz",
                                        "done 2 b.miz b.miz"));
    EXPECT_EQ(tally.handled, 2u);
    EXPECT_TRUE(tally.stopped());
}

TEST_F(SideBySideRun, WhatTheStepsThrowWaitsForTheArchivesInHand) {
    const std::vector<fs::path> archives = files({"a.miz", "b.miz", "c.miz"});
    steps.throw_at = "a.miz";
    EXPECT_ANY_THROW(run_archives(
        archives,
        [&](const fs::path& archive) {
            return watch.hold(archive, archive.filename() == "a.miz" ? 10ms : 200ms);
        },
        steps, side(8)));
    // Nothing is still being worked on once the loop has given up, and all were finished.
    EXPECT_EQ(watch.in_hand(), 0u);
    EXPECT_EQ(watch.finished().size(), 3u);
}

}  // namespace
}  // namespace quenwick::test
