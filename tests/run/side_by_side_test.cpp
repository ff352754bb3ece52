#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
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
        if (step.archive.filename() == throw_at) {
            {
                std::lock_guard lock(mutex_);
                thrown_ = true;
            }
            changed_.notify_all();
            throw 1;
        }
    }

    // Waits until done() has thrown.
    void wait_thrown() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return thrown_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool thrown_ = false;

    static std::string name(const ArchiveStep& step) {
        return std::to_string(step.position) + " " + step.archive.filename().string();
    }
};

// Which archives are in hand at once, as the calls see it. Each call is held until the test
// lets it go, so the test steps the run through a known order whatever the machine's speed.
class InHandWatch {
public:
    // Marks the archive in hand until the test lets it go; the others' sets are seen from it.
    ArchiveOutcome hold(const fs::path& archive) {
        const std::string name = archive.filename().string();
        std::unique_lock lock(mutex_);
        for (const std::string& other : now_)
            met_.insert({std::min(name, other), std::max(name, other)});
        now_.insert(name);
        most_ = std::max(most_, now_.size());
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_.count(name) > 0; });
        now_.erase(name);
        finished_.push_back(name);
        changed_.notify_all();
        return ArchiveOutcome::done(name);
    }

    // Waits until all these archives are in hand at once.
    void wait_in_hand(std::initializer_list<const char*> names) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] {
            return std::all_of(names.begin(), names.end(),
                               [&](const char* name) { return now_.count(name) > 0; });
        });
    }

    // Lets the archive's call return, now or when it comes.
    void release(std::initializer_list<const char*> names) {
        std::lock_guard lock(mutex_);
        for (const char* name : names) released_.insert(name);
        changed_.notify_all();
    }

    // Waits until the archive's call has returned.
    void wait_finished(const char* name) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] {
            return std::find(finished_.begin(), finished_.end(), name) != finished_.end();
        });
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
    std::condition_variable changed_;
    std::set<std::string> now_;
    std::set<std::string> released_;
    std::set<std::pair<std::string, std::string>> met_;
    std::vector<std::string> finished_;
    std::size_t most_ = 0;
};

// Files on disk, so that the loop can tell them apart by their identity. The run goes on a
// thread of its own while the test steps it through the watch; the pool has at least two
// threads, so two lanes are there on any machine, and the steps hold with more.
class SideBySideRun : public ::testing::Test {
protected:
    ~SideBySideRun() override {
        if (run_.joinable()) run_.join();
    }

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

    // A call that asks the gate for the archive's need (10 unless given), as a cleaning does once
    // its backup is copied, and is then held in hand.
    ArchiveCall held_after_the_gate(std::map<std::string, std::uint64_t> needs = {}) {
        return [this, needs](const fs::path& archive, CleaningGate* gate) {
            const auto found = needs.find(archive.filename().string());
            zip::FileHeader file;
            file.uncompressed_size = found == needs.end() ? 10 : found->second;
            if (gate) gate->wait_for_memory({file});
            return watch.hold(archive);
        };
    }

    ArchiveCall held() {
        return [this](const fs::path& archive) { return watch.hold(archive); };
    }

    // Starts the run on its own thread; finish() waits for it.
    void start(std::vector<fs::path> archives, ArchiveCall call, SideBySide side_by_side) {
        archives_ = std::move(archives);
        call_ = std::move(call);
        side_ = std::move(side_by_side);
        run_ = std::thread([this] {
            try {
                tally_ = run_archives(archives_, call_, steps, side_);
            } catch (...) {
                threw_ = true;
                in_hand_after_throw_ = watch.in_hand();
            }
        });
    }

    RunTally finish() {
        run_.join();
        return tally_;
    }

    TempDir dir;
    OrderSteps steps;
    InHandWatch watch;
    bool threw_ = false;
    std::size_t in_hand_after_throw_ = 0;

private:
    std::vector<fs::path> archives_;
    ArchiveCall call_ = [](const fs::path&) { return ArchiveOutcome{}; };
    SideBySide side_;
    RunTally tally_;
    std::thread run_;
};

TEST_F(SideBySideRun, LaterArchivesFinishingFirstAreToldInTheRunsOrder) {
    start(files({"a.miz", "b.miz", "c.miz"}), held(), side(2));
    watch.wait_in_hand({"a.miz", "b.miz"});
    watch.release({"b.miz"});
    watch.wait_in_hand({"a.miz", "c.miz"});
    watch.release({"c.miz"});
    watch.wait_finished("c.miz");
    watch.release({"a.miz"});
    const RunTally tally = finish();
    EXPECT_THAT(watch.finished(), ElementsAre("b.miz", "c.miz", "a.miz"));
    EXPECT_THAT(steps.told,
                ElementsAre("begun 1 a.miz", "done 1 a.miz a.miz", "begun 2 b.miz",
                            "done 2 b.miz b.miz", "begun 3 c.miz", "done 3 c.miz c.miz"));
    EXPECT_EQ(tally.handled, 3u);
    EXPECT_FALSE(tally.stopped());
}

TEST_F(SideBySideRun, ASlowArchiveHoldsUpNoLaneAndIsStillToldFirst) {
    // Two lanes: while a is worked on, the others go through the second lane one after another.
    start(files({"a.miz", "b.miz", "c.miz", "d.miz", "e.miz"}), held(), side(2));
    watch.wait_in_hand({"a.miz", "b.miz"});
    watch.release({"b.miz"});
    watch.wait_in_hand({"a.miz", "c.miz"});
    watch.release({"c.miz"});
    watch.wait_in_hand({"a.miz", "d.miz"});
    watch.release({"d.miz"});
    watch.wait_in_hand({"a.miz", "e.miz"});
    watch.release({"e.miz"});
    watch.wait_finished("e.miz");
    watch.release({"a.miz"});
    finish();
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
    start(archives, held(), side(8));
    // Each archive is let go once the next one can only wait for it.
    watch.wait_in_hand({"a.miz", "b.miz"});
    watch.release({"a.miz"});
    watch.wait_in_hand({"b.miz", "hard.miz"});
    watch.release({"b.miz"});
    if (!no_link) watch.wait_in_hand({"hard.miz", "soft.miz"});
    watch.release({"hard.miz", "soft.miz"});
    watch.wait_in_hand({"gone.miz"});
    watch.release({"gone.miz"});
    watch.wait_in_hand({"c.miz"});
    watch.release({"c.miz"});
    finish();
    EXPECT_FALSE(watch.met("a.miz", "hard.miz"));
    EXPECT_FALSE(watch.met("b.miz", "soft.miz"));
    // A file that cannot be told apart is worked on alone.
    for (const char* other : {"a.miz", "b.miz", "hard.miz", "soft.miz", "c.miz"}) {
        EXPECT_FALSE(watch.met("gone.miz", other)) << other;
    }
    EXPECT_TRUE(watch.met("a.miz", "b.miz"));
    EXPECT_EQ(steps.told.size(), 2 * archives.size());
}

TEST_F(SideBySideRun, NeedsStayWithinTheBudgetAndTooLargeANeedRunsAlone) {
    // The budget is 100: a and b (60 each) never meet; big (500) runs alone.
    start(files({"a.miz", "b.miz", "c.miz", "big.miz", "d.miz", "e.miz"}),
          held_after_the_gate({{"a.miz", 60}, {"b.miz", 60}, {"c.miz", 30}, {"big.miz", 500}}),
          side(8));
    watch.wait_in_hand({"a.miz"});
    watch.release({"a.miz"});
    watch.wait_in_hand({"b.miz", "c.miz"});
    watch.release({"b.miz"});
    watch.wait_finished("b.miz");
    watch.release({"c.miz"});
    watch.wait_in_hand({"big.miz"});
    watch.release({"big.miz"});
    watch.wait_in_hand({"d.miz", "e.miz"});
    watch.release({"d.miz", "e.miz"});
    finish();
    EXPECT_FALSE(watch.met("a.miz", "b.miz"));
    EXPECT_TRUE(watch.met("b.miz", "c.miz"));
    for (const char* name : {"a.miz", "b.miz", "c.miz", "d.miz", "e.miz"}) {
        EXPECT_FALSE(watch.met("big.miz", name)) << name;
    }
    EXPECT_EQ(watch.finished().size(), 6u);
    EXPECT_EQ(steps.told.size(), 12u);
}

TEST_F(SideBySideRun, AnArchiveWaitingAloneIsNotOvertaken) {
    // big waits for a to be done; c, which would fit beside a, waits behind big.
    start(files({"a.miz", "big.miz", "c.miz"}),
          held_after_the_gate({{"a.miz", 60}, {"big.miz", 500}}), side(8));
    watch.wait_in_hand({"a.miz"});
    watch.release({"a.miz"});
    watch.wait_in_hand({"big.miz"});
    watch.release({"big.miz"});
    watch.wait_in_hand({"c.miz"});
    watch.release({"c.miz"});
    finish();
    EXPECT_FALSE(watch.met("a.miz", "big.miz"));
    EXPECT_FALSE(watch.met("a.miz", "c.miz"));
    EXPECT_THAT(watch.finished(), ElementsAre("a.miz", "big.miz", "c.miz"));
}

TEST_F(SideBySideRun, ACallThatNeverReachesTheGateHoldsNoOneUp) {
    // a fails before it asks for memory (as a cleaning whose backup cannot be made); b and c
    // still go through, beside each other.
    const ArchiveCall gated = held_after_the_gate();
    start(
        files({"a.miz", "b.miz", "c.miz"}),
        [gated](const fs::path& archive, CleaningGate* gate) {
            if (archive.filename() == "a.miz") return ArchiveOutcome::failure("Error: a");
            return gated(archive, gate);
        },
        side(8));
    watch.wait_in_hand({"b.miz", "c.miz"});
    watch.release({"b.miz", "c.miz"});
    const RunTally tally = finish();
    EXPECT_TRUE(watch.met("b.miz", "c.miz"));
    EXPECT_EQ(tally.failed, 1u);
    EXPECT_EQ(steps.told.front(), "begun 1 a.miz");
    EXPECT_EQ(steps.told[1], "done 1 a.miz Error: a");
}

TEST_F(SideBySideRun, NoMoreThanTheLanesAreInHand) {
    start(files({"a.miz", "b.miz", "c.miz", "d.miz", "e.miz"}), held(), side(2));
    watch.wait_in_hand({"a.miz", "b.miz"});
    watch.release({"a.miz"});
    watch.wait_in_hand({"b.miz", "c.miz"});
    watch.release({"b.miz"});
    watch.wait_in_hand({"c.miz", "d.miz"});
    watch.release({"c.miz"});
    watch.wait_in_hand({"d.miz", "e.miz"});
    watch.release({"d.miz", "e.miz"});
    finish();
    EXPECT_EQ(watch.most(), 2u);
}

TEST_F(SideBySideRun, AStopStartsNoFurtherArchiveAndCountsThoseInHand) {
    steps.stop_at = "c.miz";
    start(files({"a.miz", "b.miz", "c.miz", "d.miz"}), held(), side(8));
    watch.wait_in_hand({"a.miz", "b.miz"});
    watch.release({"a.miz", "b.miz", "c.miz", "d.miz"});
    const RunTally tally = finish();
    EXPECT_THAT(watch.finished(), ::testing::UnorderedElementsAre("a.miz", "b.miz"));
    EXPECT_THAT(steps.told, ElementsAre("begun 1 a.miz", "done 1 a.miz a.miz", "begun 2 b.miz",
                                        "done 2 b.miz b.miz"));
    EXPECT_EQ(tally.handled, 2u);
    EXPECT_TRUE(tally.stopped());
}

TEST_F(SideBySideRun, WhatTheStepsThrowWaitsForTheArchivesInHand) {
    // a is done at once and its report throws while b is still held: the loop gives up only
    // once b is finished too. Whether c was started by then is the machine's affair.
    steps.throw_at = "a.miz";
    watch.release({"a.miz"});
    start(files({"a.miz", "b.miz", "c.miz"}), held(), side(8));
    steps.wait_thrown();
    watch.wait_in_hand({"b.miz"});
    watch.release({"b.miz", "c.miz"});
    finish();
    EXPECT_TRUE(threw_);
    EXPECT_EQ(in_hand_after_throw_, 0u);
    EXPECT_THAT(watch.finished(), ::testing::IsSupersetOf({"a.miz", "b.miz"}));
}

// With no pool thread to give, or one, the run's own thread works through the archives in turn.
TEST_F(SideBySideRun, OneLaneIsTheRunsOwnThread) {
    const std::vector<fs::path> archives = files({"a.miz", "b.miz"});
    watch.release({"a.miz", "b.miz"});
    const std::thread::id run_thread = std::this_thread::get_id();
    std::vector<std::thread::id> callers;
    const RunTally tally = run_archives(
        archives,
        [&](const fs::path& archive) {
            callers.push_back(std::this_thread::get_id());
            return watch.hold(archive);
        },
        steps, side(1));
    EXPECT_EQ(tally.handled, 2u);
    EXPECT_THAT(callers, ElementsAre(run_thread, run_thread));
}

}  // namespace
}  // namespace quenwick::test
