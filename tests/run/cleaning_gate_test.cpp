// Cleanings side by side through the run's memory gate: each archive's backup is copied before
// anything of it is read as a ZIP, the budget bounds how many are past the gate at once, and
// the run reports as it does one archive at a time.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "run/cleaning_need.hpp"
#include "run/cleaning_run.hpp"
#include "run/live_view.hpp"
#include "run/recording_view.hpp"
#include "run/run_fixtures.hpp"
#include "support/test_support.hpp"

namespace quenwick::test {
namespace {

namespace fs = std::filesystem;

// Stands between a cleaning and the run's gate: sees what is on disk when the cleaning first
// asks for memory, and how many cleanings are past the gate at once.
class GateWatch {
public:
    explicit GateWatch(const fs::path& folder) : folder_(folder) {}

    // The original bytes of each archive, as the test wrote them.
    std::map<std::string, std::string> originals;

    ArchiveCall around(ArchiveCall cleaning) {
        return [this, cleaning](const fs::path& archive, CleaningGate* gate) {
            Watched watched(*this, archive, gate);
            ArchiveOutcome outcome = cleaning(archive, gate ? &watched : nullptr);
            watched.done();
            return outcome;
        };
    }

    std::size_t most_past_the_gate() const {
        const std::lock_guard lock(mutex_);
        return most_;
    }
    // The archives that asked for memory, and whether a copy of each was then on disk.
    std::map<std::string, bool> copied_when_asked() const {
        const std::lock_guard lock(mutex_);
        return copied_;
    }

private:
    class Watched final : public CleaningGate {
    public:
        Watched(GateWatch& watch, const fs::path& archive, CleaningGate* gate)
            : watch_(watch), name_(archive.filename().string()), gate_(gate) {}

        void wait_for_memory(const std::vector<zip::FileHeader>& files) override {
            watch_.asked(name_);
            gate_->wait_for_memory(files);
            const std::lock_guard lock(watch_.mutex_);
            past_ = true;
            watch_.most_ = std::max(watch_.most_, ++watch_.past_);
        }

        std::uint64_t largest_held_before_turn() const override {
            return gate_->largest_held_before_turn();
        }

        void done() {
            const std::lock_guard lock(watch_.mutex_);
            if (past_) --watch_.past_;
        }

    private:
        GateWatch& watch_;
        const std::string name_;
        CleaningGate* gate_;
        bool past_ = false;
    };

    // Whether the archive's backup, or the copy that is to become it, holds the archive's
    // original bytes. The copy may take the backup's name meanwhile: then the folder is looked
    // at again.
    void asked(const std::string& name) {
        bool copied = false;
        for (int look = 0; look < 2 && !copied; ++look) {
            for (const auto& entry : fs::directory_iterator(folder_)) {
                if (!entry.path().filename().string().starts_with(name + ".backup")) continue;
                try {
                    copied = copied || read_file(entry.path()) == originals.at(name);
                } catch (const std::runtime_error&) {  // renamed as it was read
                }
            }
        }
        const std::lock_guard lock(mutex_);
        copied_[name] = copied;
    }

    const fs::path folder_;
    mutable std::mutex mutex_;
    std::size_t past_ = 0;
    std::size_t most_ = 0;
    std::map<std::string, bool> copied_;
};

// A mission archive whose central directory is damaged: its first record's signature is gone.
void write_damaged_directory(const fs::path& path) {
    write_miz(path, mission_with_vpc);
    std::string bytes = read_file(path);
    const std::size_t record = bytes.find("PK\x01\x02");
    ASSERT_NE(record, std::string::npos);
    bytes.replace(record, 2, "XX");
    write_file(path, bytes);
}

class CleaningGateRun : public ::testing::Test {
protected:
    std::vector<fs::path> archives(const std::vector<std::string>& names) {
        std::vector<fs::path> paths;
        for (const std::string& name : names) {
            const fs::path path = dir / name;
            if (name == "not_a_zip.miz") {
                write_file(path, "not a ZIP archive at all");
            } else if (name == "damaged.miz") {
                write_damaged_directory(path);
            } else {
                write_miz(path, mission_with_vpc);
            }
            watch.originals[name] = read_file(path);
            paths.push_back(path);
        }
        return paths;
    }

    // The run as the window's run goes, over the archives in the order given.
    std::vector<std::string> run(const std::vector<fs::path>& paths, const SideBySide& side) {
        LiveView live(view);
        run_over_archives(live, cleaning_words, paths,
                          watch.around(cleaning_call(std::vector<std::string>{"VPC_Objects"})),
                          side);
        std::vector<std::string> lines;
        for (const std::string& call : view.calls()) {
            if (call.starts_with("log: Processing: ") || call.starts_with("log: -> ")) {
                lines.push_back(call);
            }
        }
        return lines;
    }

    TempDir dir;
    RecordingView view;
    GateWatch watch{dir.path()};
};

TEST_F(CleaningGateRun, ArchivesThatAreNoZipAreBackedUpAndReportedInOrderBesideOthers) {
    const std::vector<std::string> names = {"a.miz", "not_a_zip.miz", "b.miz", "damaged.miz",
                                            "c.miz"};
    const std::vector<std::string> lines =
        run(archives(names), {4, side_by_side_memory, cleaning_memory_need});

    ASSERT_EQ(lines.size(), 2 * names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        EXPECT_EQ(lines[2 * i], "log: Processing: " + name);
        if (name == "not_a_zip.miz" || name == "damaged.miz") {
            EXPECT_THAT(lines[2 * i + 1], ::testing::StartsWith("log: -> Error: ")) << name;
            EXPECT_EQ(read_file(dir / name), watch.originals[name]);
        } else {
            EXPECT_EQ(lines[2 * i + 1], "log: -> Mod 'VPC_Objects': REMOVED\n") << name;
        }
        EXPECT_EQ(read_file(dir / (name + ".backup")), watch.originals[name]) << name;
    }
    // Only the archives whose central directory could be read asked for memory, each once its
    // bytes were copied.
    const std::map<std::string, bool> asked = watch.copied_when_asked();
    EXPECT_EQ(asked,
              (std::map<std::string, bool>{{"a.miz", true}, {"b.miz", true}, {"c.miz", true}}));
}

TEST_F(CleaningGateRun, MoreLanesThanThePoolHasThreadsStillFinish) {
    // Each cleaning in hand holds a pool thread and waits for the work it queues there.
    std::vector<std::string> names;
    for (int i = 0; i < 24; ++i) names.push_back("m" + std::to_string(100 + i) + ".miz");
    const std::vector<std::string> lines =
        run(archives(names), {64, side_by_side_memory, cleaning_memory_need});
    ASSERT_EQ(lines.size(), 2 * names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(lines[2 * i + 1], "log: -> Mod 'VPC_Objects': REMOVED\n") << names[i];
    }
}

// A budget that lets a given number of these small archives past the gate at once.
struct BudgetCase {
    std::string label;
    std::uint64_t budget;
    std::size_t most_past;
};

void PrintTo(const BudgetCase& c, std::ostream* out) { *out << c.label; }

class SmallBudget : public CleaningGateRun, public ::testing::WithParamInterface<BudgetCase> {};

TEST_P(SmallBudget, FewerArePastTheGateAndAllAreCleaned) {
    const std::vector<std::string> names = {"a.miz", "b.miz", "c.miz", "d.miz", "e.miz", "f.miz"};
    const std::vector<std::string> lines =
        run(archives(names), {4, GetParam().budget, cleaning_memory_need});

    ASSERT_EQ(lines.size(), 2 * names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(lines[2 * i], "log: Processing: " + names[i]);
        EXPECT_EQ(lines[2 * i + 1], "log: -> Mod 'VPC_Objects': REMOVED\n");
        EXPECT_EQ(read_file(dir / (names[i] + ".backup")), watch.originals[names[i]]);
    }
    EXPECT_LE(watch.most_past_the_gate(), GetParam().most_past);
    EXPECT_EQ(view.calls().back(), "show_info Finished / Processing finished successfully.");
}

// One small archive needs a little over 8 MiB.
constexpr std::uint64_t mib = std::uint64_t{1} << 20;
INSTANTIATE_TEST_SUITE_P(Budgets, SmallBudget,
                         ::testing::Values(BudgetCase{"each_alone_over_the_budget", 4 * mib, 1},
                                           BudgetCase{"two_within_the_budget", 17 * mib, 2}),
                         [](const auto& info) { return info.param.label; });

}  // namespace
}  // namespace quenwick::test
