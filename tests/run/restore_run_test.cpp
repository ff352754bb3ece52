/*
 * Tests the restore run, which puts archives back from their `.backup` or `.original` copies. Each
 * test lays out files in a TempDir, points a RecordingView at a path through path_text, and calls
 * run_restore or run_restore_originals. It then compares the view's recorded calls with full_run's
 * expected list and reads the files back. The OriginalsAfter tests first drive real cleanings
 * through run_pass in fixed sequences, and the BackupList tests call the listing functions
 * directly.
 */
#include "run/restore_run.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "cleaning/archive/mission_archive.hpp"
#include "platform/platform_rules.hpp"
#include "platform/utf8_path.hpp"
#include "run/backup_list.hpp"
#include "run/recording_view.hpp"
#include "run/run_fixtures.hpp"
#include "support/test_support.hpp"

namespace quenwick::test {
namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::string>;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// The calls of a whole restore run, each archive given as (archive name, status).
Calls full_run(const std::vector<std::pair<std::string, std::string>>& archives,
               const std::string& notice) {
    // The five opening calls come before any archive, and the archive count appears twice. The
    // trailing "\n" on the start line is what yields the empty second entry that the log_lines
    // check expects.
    Calls calls = {
        "read_path_text", "disable_start", "clear_log",
        "set_progress_maximum " + std::to_string(archives.size()),
        "log: Starting restore of " + std::to_string(archives.size()) + " archive(s)...\n"};
    // Pre-increment makes the n-th archive report progress n; with two archives the values are
    // "set_progress_value 1" then "set_progress_value 2", ending at the maximum.
    int position = 0;
    for (const auto& [name, status] : archives) {
        calls.push_back("log: Restoring: " + name);
        calls.push_back("log: -> " + status + "\n");
        calls.push_back("set_progress_value " + std::to_string(++position));
        calls.push_back("flush_display");
    }
    // The completion line, then Start enabled again, then the notice as the very last call, which
    // is what lets tests check calls.back() for the outcome.
    calls.push_back("log: --- Restore completed ---");
    calls.push_back("enable_start");
    calls.push_back(notice);
    return calls;
}

// The notice of a run with no failures; runs with failures end with a show_error line instead.
const std::string success_notice = "show_info Finished / Restore finished successfully.";

// Each test gets a fresh folder and a fresh view, so recorded calls never carry over between
// tests.
class RestoreRun : public ::testing::Test {
protected:
    TempDir dir;
    RecordingView view;

    // An archive that a run cleaned: its backup holds the original.
    void cleaned_pair(const std::string& archive_name, const std::string& backup_name) {
        // The two copies hold different text, so reading the archive after a restore shows which
        // copy now sits under its name.
        write_file(dir / archive_name, "cleaned " + archive_name);
        write_file(dir / backup_name, "original " + archive_name);
    }
    // Gives the path as plain UTF-8, without the quotes that the first test adds.
    void run_on(const fs::path& path) {
        view.path_text = path_to_utf8(path);
        run_restore(view);
    }
};

TEST_F(RestoreRun, PutsBackEveryBackupInTheFolder) {
    // Shows the suffix is matched whatever its case ("B.MIZ.Backup"), that a backup whose archive
    // is gone still restores it, and that "notes.backup" (not a `.miz.backup`) and "d.miz" (no
    // backup) are passed over.
    cleaned_pair("a.miz", "a.miz.backup");
    cleaned_pair("B.MIZ", "B.MIZ.Backup");
    write_file(dir / "c.miz.backup", "original c.miz");  // its archive is gone
    write_file(dir / "notes.backup", "not a mission's");
    write_file(dir / "d.miz", "no backup, left alone");
    view.path_text = "\"" + path_to_utf8(dir.path()) + "\"";  // as "copy as path" gives it

    run_restore(view);

    // The run takes backups in the folder's listing order, which the filesystem decides, so the
    // expected list is built in that same order. substr drops the 7 characters of ".backup":
    // "a.miz.backup" (12) gives "a.miz".
    std::vector<std::pair<std::string, std::string>> archives;
    for (const std::string& backup :
         in_listing_order(dir.path(), {"a.miz.backup", "B.MIZ.Backup", "c.miz.backup"})) {
        archives.emplace_back(backup.substr(0, backup.size() - 7), "Restored from " + backup);
    }
    EXPECT_EQ(view.calls(), full_run(archives, success_notice));
    for (const std::string name : {"a.miz", "B.MIZ", "c.miz"}) {
        EXPECT_EQ(read_file(dir / name), "original " + name);
    }
    EXPECT_EQ(read_file(dir / "d.miz"), "no backup, left alone");
    // The restore leaves the backup where it was, still holding the original.
    EXPECT_EQ(read_file(dir / "a.miz.backup"), "original a.miz");
    const std::vector<std::string> lines = view.log_lines();
    ASSERT_GE(lines.size(), 4u);
    // Only the first four log lines are checked, since which archive comes first depends on the
    // listing.
    EXPECT_THAT(std::vector(lines.begin(), lines.begin() + 4),
                ElementsAre("Starting restore of 3 archive(s)...", "",
                            "Restoring: " + archives[0].first, "-> " + archives[0].second));
}

TEST_F(RestoreRun, OverAFileTakesItOrTheBackupBesideIt) {
    // Naming the archive or naming its backup both restore the same archive, with the same calls.
    cleaned_pair("a.miz", "a.miz.backup");
    run_on(dir / "a.miz");
    EXPECT_EQ(view.calls(), full_run({{"a.miz", "Restored from a.miz.backup"}}, success_notice));
    EXPECT_EQ(read_file(dir / "a.miz"), "original a.miz");

    // The archive is changed again so the second run's restore is seen in the file.
    write_file(dir / "a.miz", "cleaned again");
    RecordingView second;
    second.path_text = path_to_utf8(dir / "a.miz.backup");
    run_restore(second);
    EXPECT_EQ(second.calls(), full_run({{"a.miz", "Restored from a.miz.backup"}}, success_notice));
    EXPECT_EQ(read_file(dir / "a.miz"), "original a.miz");
}

TEST_F(RestoreRun, AFailureIsLoggedAndTheNoticeSaysHowManyFailed) {
    cleaned_pair("a.miz", "a.miz.backup");
    // A folder named like a backup cannot be read as one, so b.miz fails while a.miz is still
    // restored.
    fs::create_directory(dir / "b.miz.backup");
    run_on(dir.path());

    const Calls calls = view.calls();
    // 16 = 5 opening calls + 4 for each of the 2 archives + 3 closing calls; a failed archive
    // still gets its full four calls.
    ASSERT_EQ(calls.size(), 16u);
    EXPECT_EQ(calls.back(),
              "show_error Finished / Restore finished with errors: 1 of 2 archive(s) could not be "
              "restored. See the log.");
    // The order of the two archives follows the listing, so the failing one is found by content,
    // not by index.
    const auto failure = std::find(calls.begin(), calls.end(), "log: Restoring: b.miz");
    ASSERT_NE(failure, calls.end());
    EXPECT_THAT(*(failure + 1), StartsWith("log: -> Error: the backup '"));
    EXPECT_EQ(read_file(dir / "a.miz"), "original a.miz");

    // An archive named on its own whose backup is missing says so.
    write_file(dir / "lonely.miz", "kept");
    // lonely.miz has no backup. Named on its own it counts as 1 of 1 failed, whereas a folder
    // without backups logs that none were found.
    RecordingView lonely;
    lonely.path_text = path_to_utf8(dir / "lonely.miz");
    run_restore(lonely);
    EXPECT_EQ(lonely.calls().back(),
              "show_error Finished / Restore finished with errors: 1 of 1 archive(s) could not be "
              "restored. See the log.");
    EXPECT_EQ(read_file(dir / "lonely.miz"), "kept");
}

TEST_F(RestoreRun, NothingToRestoreOrNoSuchPath) {
    write_file(dir / "a.miz", "no backup");
    write_file(dir / "readme.txt", "");
    run_on(dir.path());
    // With nothing to restore, no progress is set and no notice is shown; the run only logs and
    // enables Start again.
    EXPECT_EQ(view.calls(), (Calls{"read_path_text", "disable_start", "clear_log",
                                   "log: No .miz.backup files found.", "enable_start"}));

    RecordingView other;
    other.path_text = path_to_utf8(dir / "readme.txt");
    run_restore(other);
    // Index 3 follows read_path_text, disable_start and clear_log. A file that is neither an
    // archive with a backup nor a backup gives the same message.
    EXPECT_EQ(other.calls().at(3), "log: No .miz.backup files found.");

    RecordingView missing;
    missing.path_text = path_to_utf8(dir / "nowhere");
    run_restore(missing);
    // A path that does not exist is refused before Start is disabled or the log is cleared.
    EXPECT_EQ(missing.calls(),
              (Calls{"read_path_text", "show_error Error / The specified path does not exist."}));
}

TEST_F(RestoreRun, AStopIsTakenAfterTheArchiveInHand) {
    cleaned_pair("a.miz", "a.miz.backup");
    cleaned_pair("b.miz", "b.miz.backup");
    // Asks to stop as soon as the first archive's restore is logged, so the stop is already
    // pending while that archive is in hand.
    view.on_call = [&](const std::string& call) {
        if (call.starts_with("log: Restoring: ")) view.stop = true;
    };
    run_on(dir.path());

    const Calls calls = view.calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_THAT(Calls(calls.end() - 3, calls.end()),
                ElementsAre("log: --- Restore stopped ---", "enable_start",
                            "show_info Stopped / Restore stopped after 1 of 2 archive(s)."));
    const std::vector<std::string> order =
        in_listing_order(dir.path(), {"a.miz.backup", "b.miz.backup"});
    // substr(0, 5) strips ".backup" from the 12-character names, e.g. "b.miz.backup" gives
    // "b.miz".
    const std::string first = order.front().substr(0, 5);
    const std::string second = order.back().substr(0, 5);
    EXPECT_EQ(read_file(dir / first), "original " + first);  // the archive in hand is finished
    EXPECT_EQ(read_file(dir / second), "cleaned " + second);
}

// A view that goes away ends the run at its next call: the view went while "Restoring:" was
// logged, so nothing further is asked of it and no archive is touched after that.
TEST_F(RestoreRun, AClosedViewEndsTheRunAtItsNextCall) {
    cleaned_pair("a.miz", "a.miz.backup");
    cleaned_pair("b.miz", "b.miz.backup");
    // The view closes during the first "Restoring:" log. Unlike a stop, even the archive in hand
    // is left cleaned, and that log is the last call made.
    view.on_call = [&](const std::string& call) {
        if (call.starts_with("log: Restoring: ")) view.is_closed = true;
    };
    run_on(dir.path());

    const Calls calls = view.calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_THAT(calls.back(), StartsWith("log: Restoring: "));
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& c) { return c.starts_with("log: Restoring: "); }),
              1);
    EXPECT_EQ(read_file(dir / "a.miz"), "cleaned a.miz");
    EXPECT_EQ(read_file(dir / "b.miz"), "cleaned b.miz");
}

// What one run of a sequence does to the archive.
enum class Pass {
    unchanged,  // Targeted at a mod it does not require: backed up, left as it is
    targeted,   // Targeted at the mod it requires: cleaned the first time, unchanged after
    radical,    // always rebuilt
    failed,     // backed up, then failed before the rebuild
    refused,    // read-only: refused before it is read
    dry,        // read, nothing written
};

// A cleaning that fails as its rebuild begins, once its backup is made.
struct FailingRebuild final : CleaningObserver {
    // Throws when the rebuild step begins, after the backup is made, so `failed` leaves a backup
    // but no rebuilt archive.
    void step_began(CleaningStep step) override {
        if (step == CleaningStep::rebuild) throw std::runtime_error("the disk went away");
    }
    void step_ended(CleaningStep) override {}
};

// Runs one cleaning pass of the given kind on the archive and checks its result. absent names a
// mod that mission_with_vpc does not require, vpc names the one it does, and std::nullopt removes
// every mod.
void run_pass(const fs::path& archive, Pass pass) {
    const PlatformRules& rules = PlatformRules::native();
    const TargetMods absent = std::vector<std::string>{"Absent_Mod"};
    const TargetMods vpc = std::vector<std::string>{"VPC_Objects"};
    switch (pass) {
        case Pass::unchanged:
            EXPECT_EQ(process_mission(archive, absent), none_found_status);
            return;
        case Pass::targeted:
            EXPECT_FALSE(process_mission(archive, vpc).starts_with("Error: "));
            return;
        case Pass::radical:
            EXPECT_EQ(process_mission(archive, std::nullopt), "All mods removed.");
            return;
        case Pass::failed: {
            FailingRebuild failing;
            EXPECT_TRUE(clean_mission_archive(archive, std::nullopt, rules, {}, &failing).failed);
            return;
        }
        case Pass::refused:
            // Removing every write bit makes the cleaning refuse the archive.
            fs::permissions(
                archive, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                fs::perm_options::remove);
            EXPECT_THAT(process_mission(archive, std::nullopt), ::testing::EndsWith("read-only."));
            // Owner write is given back so later passes and TempDir's own cleanup can write to the
            // file.
            fs::permissions(archive, fs::perms::owner_write, fs::perm_options::add);
            return;
        case Pass::dry:
            EXPECT_FALSE(
                clean_mission_archive(archive, std::nullopt, rules, {.dry_run = true}).failed);
            return;
    }
}

struct Sequence {
    std::string label;
    std::vector<Pass> passes;
};

// Lets gtest print a Sequence by its label rather than as raw bytes.
void PrintTo(const Sequence& sequence, std::ostream* out) { *out << sequence.label; }

class OriginalsAfter : public ::testing::TestWithParam<Sequence> {};

// Whatever runs came before, the backup holds the archive as first found whenever no first
// original is kept, so "originals" puts every archive back as it first was: from its original
// where there is one, otherwise from its backup, and the log says which.
TEST_P(OriginalsAfter, EveryArchiveComesBackAsFirstFound) {
    TempDir dir;
    const fs::path archive = dir / "a.miz";
    write_miz(archive, mission_with_vpc);
    const std::string first = read_file(archive);
    for (const Pass pass : GetParam().passes) run_pass(archive, pass);

    // An `.original` takes precedence over a `.backup`; if neither exists, no pass wrote anything
    // and the archive itself must still be as first written.
    const bool original_kept = fs::exists(dir / "a.miz.original");
    if (original_kept) {
        EXPECT_EQ(read_file(dir / "a.miz.original"), first);
    } else if (fs::exists(dir / "a.miz.backup")) {
        EXPECT_EQ(read_file(dir / "a.miz.backup"), first);
    } else {
        EXPECT_EQ(read_file(archive), first);
        return;  // never read: nothing to put back
    }
    // The log names the copy the run took, so the expected status follows which copy exists.
    const std::string from = original_kept ? "a.miz.original" : "a.miz.backup";
    RecordingView view;
    view.path_text = path_to_utf8(dir.path());
    run_restore_originals(view);
    EXPECT_EQ(view.calls(), full_run({{"a.miz", "Restored from " + from}}, success_notice));
    EXPECT_EQ(read_file(archive), first);
}

// Thirteen sequences, each test named by its label through the last argument.
INSTANTIATE_TEST_SUITE_P(
    Runs, OriginalsAfter,
    ::testing::Values(
        Sequence{"UnchangedThenCleaned", {Pass::unchanged, Pass::radical}},
        Sequence{"Cleaned", {Pass::radical}}, Sequence{"Unchanged", {Pass::unchanged}},
        Sequence{"CleanedTwice", {Pass::radical, Pass::radical}},
        Sequence{"UnchangedTwiceThenCleaned", {Pass::unchanged, Pass::unchanged, Pass::radical}},
        Sequence{"CleanedUnchangedCleaned", {Pass::radical, Pass::unchanged, Pass::radical}},
        Sequence{"TargetedTwiceThenRadical", {Pass::targeted, Pass::targeted, Pass::radical}},
        Sequence{"FailedThenCleaned", {Pass::failed, Pass::radical}},
        Sequence{"CleanedFailedCleaned", {Pass::radical, Pass::failed, Pass::radical}},
        Sequence{"FailedTwice", {Pass::failed, Pass::failed}},
        Sequence{"RefusedCleanedRefused", {Pass::refused, Pass::radical, Pass::refused}},
        Sequence{"CleanedRefusedUnchanged", {Pass::radical, Pass::refused, Pass::unchanged}},
        Sequence{"DryCleanedDry", {Pass::dry, Pass::radical, Pass::dry, Pass::unchanged}}),
    [](const auto& info) { return info.param.label; });

// An archive named on its own comes back from its original, or else from its backup; a folder
// gives each archive once, from the first of the two it has.
TEST(BackupList, FirstOriginalsAreTheOriginalOrElseTheBackup) {
    TempDir dir;
    write_file(dir / "a.miz", "a");
    write_file(dir / "a.miz.backup", "backup");
    write_file(dir / "a.miz.original", "original");
    write_file(dir / "b.miz", "b");
    write_file(dir / "b.miz.backup", "backup");
    write_file(dir / "c.miz.original", "original");
    // One error_code serves every call and is checked once at the end, so a failure in any of the
    // listings would show there.
    std::error_code error;
    EXPECT_THAT(list_first_originals(dir / "a.miz", error), ElementsAre(dir / "a.miz.original"));
    EXPECT_THAT(list_first_originals(dir / "b.miz", error), ElementsAre(dir / "b.miz.backup"));
    EXPECT_THAT(list_first_originals(dir / "c.miz.original", error),
                ElementsAre(dir / "c.miz.original"));
    // A folder lists each archive once: a from its original over its backup, and c from its
    // original although c.miz is absent. The result is sorted because the listing order is the
    // filesystem's.
    std::vector<fs::path> listed = list_first_originals(dir.path(), error);
    std::sort(listed.begin(), listed.end());
    EXPECT_THAT(listed,
                ElementsAre(dir / "a.miz.original", dir / "b.miz.backup", dir / "c.miz.original"));
    EXPECT_FALSE(error);
}

TEST(BackupList, AListingThatFailsYieldsNothing) {
    TempDir dir;
    std::error_code error;
    // A listing of a folder that does not exist returns nothing and reports the failure through
    // the error_code.
    EXPECT_THAT(list_backups(dir / "nowhere", error), IsEmpty());
    EXPECT_TRUE(error);
}

// Originals are listed as backups are, each kind passing over the other.
TEST(BackupList, OriginalsAreListedApartFromBackups) {
    TempDir dir;
    write_file(dir / "a.miz", "a");
    write_file(dir / "a.miz.backup", "backup");
    write_file(dir / "a.miz.ORIGINAL", "original");
    std::error_code error;
    // Each listing passes over the other kind, and the upper-case "ORIGINAL" suffix still counts.
    EXPECT_THAT(list_originals(dir.path(), error), ElementsAre(dir / "a.miz.ORIGINAL"));
    EXPECT_THAT(list_backups(dir.path(), error), ElementsAre(dir / "a.miz.backup"));
    // For a named archive, the test expects the path formed from the archive name with a
    // lower-case ".original" suffix. A named backup yields no original.
    EXPECT_THAT(list_originals(dir / "a.miz", error), ElementsAre(dir / "a.miz.original"));
    EXPECT_THAT(list_originals(dir / "a.miz.backup", error), IsEmpty());
}

// Given by its short (8.3) name, an archive is restored from the backup that its cleaning named
// after its long name.
TEST(BackupList, AShortNameTakesTheBackupOfItsLongName) {
#ifndef _WIN32
    GTEST_SKIP() << "short names are Windows's";
#else
    TempDir dir;
    const fs::path archive = dir / "Operation Long Name.miz";
    write_file(archive, "cleaned");
    write_file(dir / "Operation Long Name.miz.backup", "original");
    wchar_t buffer[MAX_PATH];
    // GetShortPathNameW returns the length without the terminator, or 0 on failure.
    const DWORD length = GetShortPathNameW(archive.c_str(), buffer, MAX_PATH);
    ASSERT_GT(length, 0u);
    const fs::path short_archive(std::wstring(buffer, length));
    // Where the volume keeps no 8.3 names, the short path equals the long one and there is nothing
    // to test.
    if (short_archive.filename() == archive.filename()) GTEST_SKIP() << "no short names here";

    std::error_code error;
    const std::vector<fs::path> backups = list_backups(short_archive, error);
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(backups[0].filename(), fs::path("Operation Long Name.miz.backup"));
    // Restoring from the listed backup writes the archive under its long name.
    EXPECT_EQ(restore_outcome(backups[0]).status, "Restored from Operation Long Name.miz.backup");
    EXPECT_EQ(read_file(archive), "original");
#endif
}

}  // namespace
}  // namespace quenwick::test
