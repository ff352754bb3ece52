/*
 * Tests run_cleaning end to end against a RecordingView. Each test writes archives into a fresh
 * TempDir, sets the view's path text, mode, mod list or on_call hook, runs, and compares the
 * recorded calls and log lines with a sequence built by full_run or no_archive_run. full_run
 * builds the exact call sequence of a run that reaches its archives: a fixed opening, four calls
 * per archive, and a closing notice chosen by how many statuses are errors. Folder listing order
 * depends on the file system, so expected names are first put in order by in_listing_order. The
 * on_call hook lets a test remove files, throw, ask for a stop or close the view at a chosen call.
 */
#include "run/cleaning_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/child_process.hpp"
#endif

#include "platform/utf8_path.hpp"
#include "run/recording_view.hpp"
#include "run/run_fixtures.hpp"
#include "support/test_support.hpp"

namespace quenwick::test {
namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::string>;

// A path that names nothing ends the run at this notice, right after read_path_text, as
// MissingPath checks.
const std::string missing_path_notice = "show_error Error / The specified path does not exist.";
const std::string finished_notice = "show_info Finished / Processing finished successfully.";

// The closing notice of a run in which `failed` of `count` archives failed.
std::string closing_notice(std::size_t failed, std::size_t count) {
    // No failures gives the plain success notice; otherwise, for example, failed 1 and count 3
    // give "...errors: 1 of 3 file(s) could not be cleaned. See the log.".
    if (failed == 0) return finished_notice;
    return "show_error Finished / Processing finished with errors: " + std::to_string(failed) +
           " of " + std::to_string(count) + " file(s) could not be cleaned. See the log.";
}

// The calls of a whole run that reaches its archives, each given as (file name, status).
Calls full_run(const std::vector<std::pair<std::string, std::string>>& archives,
               bool reads_mod_list = true) {
    // The opening is the same for every run that gets past the path; the mod list is read only
    // when reads_mod_list is set, which RadicalMode clears.
    Calls calls = {"read_path_text", "disable_start", "clear_log", "read_mode"};
    if (reads_mod_list) calls.push_back("read_mod_list_text");
    calls.push_back("set_progress_maximum " + std::to_string(archives.size()));
    calls.push_back("log: Starting processing of " + std::to_string(archives.size()) +
                    " file(s)...\n");
    // Progress counts from 1, so the first archive sets the value 1 and the last sets
    // archives.size().
    int position = 0;
    std::size_t failed = 0;
    // Each archive adds exactly four calls: its announcement, its status, the progress value and a
    // flush. Two archives therefore give 7 + 8 + 3 = 18 calls, the range ClosingView walks.
    for (const auto& [name, status] : archives) {
        calls.push_back("log: Processing: " + name);
        calls.push_back("log: -> " + status + "\n");
        calls.push_back("set_progress_value " + std::to_string(++position));
        calls.push_back("flush_display");
        // Only a status starting with "Error: " counts as a failure, and that count picks the
        // closing notice.
        if (status.starts_with("Error: ")) ++failed;
    }
    calls.push_back("log: --- Process completed ---");
    calls.push_back("enable_start");
    calls.push_back(closing_notice(failed, archives.size()));
    return calls;
}

// A run that finds no archive still reads the mode and the mod list, then logs and gives Start
// back, with no progress calls and no closing notice.
Calls no_archive_run() {
    return {"read_path_text", "disable_start",      "clear_log",
            "read_mode",      "read_mod_list_text", "log: No valid .miz files found.",
            "enable_start"};
}

// Tests that use this write a.miz or A.MIZ from mission_with_vpc and every other archive from
// mission_without_mods, so the expected status follows from the name.
std::string status_of(std::string_view name) {
    return name == "a.miz" || name == "A.MIZ" ? std::string(vpc_status)
                                              : std::string(none_found_status);
}

// Each test gets its own temporary folder and a fresh recording view, so no run sees another's
// files or calls.
class CleaningRun : public ::testing::Test {
protected:
    TempDir dir;
    RecordingView view;
};

TEST_F(CleaningRun, ExampleRunOverAFolder) {
    write_miz(dir / "a.miz", mission_with_vpc);
    write_miz(dir / "b.miz", mission_without_mods);
    const std::string b_before = read_file(dir / "b.miz");
    // The path is given in quotes, which the run strips before looking it up.
    view.path_text = "\"" + path_to_utf8(dir.path()) + "\"";

    run_cleaning(view);

    std::vector<std::pair<std::string, std::string>> archives;
    // A logged text that ends in a newline shows in log_lines as its line followed by an empty
    // one.
    std::vector<std::string> lines = {"Starting processing of 2 file(s)...", ""};
    // Expected archives are put in the listing's order, since the run reports them in that order.
    for (const std::string& name : in_listing_order(dir.path(), {"a.miz", "b.miz"})) {
        archives.emplace_back(name, status_of(name));
        lines.insert(lines.end(), {"Processing: " + name, "-> " + status_of(name), ""});
    }
    lines.push_back("--- Process completed ---");
    EXPECT_EQ(view.calls(), full_run(archives));
    EXPECT_EQ(view.log_lines(), lines);
    EXPECT_TRUE(fs::exists(dir / "a.miz.backup"));
    // b.miz has no mods, so the cleaning leaves its bytes exactly as they were.
    EXPECT_EQ(read_file(dir / "b.miz"), b_before);
}

// A folder that lists one file three times (the archive, a hard link and a symbolic link to it)
// has it cleaned once: the later names are passed over, so that no second pass backs up what the
// first wrote, and the run counts one archive.
TEST_F(CleaningRun, AFileListedUnderSeveralNamesIsCleanedOnce) {
    write_miz(dir / "a.miz", mission_with_vpc);
    const std::string original = read_file(dir / "a.miz");
    std::error_code linked;
    fs::create_hard_link(dir / "a.miz", dir / "hard.miz", linked);
    // Where the file system refuses hard links (or, below, symbolic links) the test cannot be set
    // up and is skipped.
    if (linked) GTEST_SKIP() << "no hard links here: " << linked.message();
    fs::create_symlink(dir / "a.miz", dir / "soft.miz", linked);
    if (linked) GTEST_SKIP() << "no symbolic links here: " << linked.message();
    view.path_text = path_to_utf8(dir.path());

    run_cleaning(view);

    const std::vector<std::string> order =
        in_listing_order(dir.path(), {"a.miz", "hard.miz", "soft.miz"});
    // Whichever of the three names the listing gives first is the one cleaned; the other two are
    // passed over.
    const std::string first = order[0];
    const std::vector<std::string> lines = view.log_lines();
    ASSERT_GE(lines.size(), 4u);
    // The passed-over notices come before the Starting line, so duplicates are dropped before the
    // run counts its archives.
    EXPECT_EQ(lines[0], "Passed over: '" + order[1] + "' is the same file as '" + first +
                            "', earlier in this run.");
    EXPECT_EQ(lines[1], "Passed over: '" + order[2] + "' is the same file as '" + first +
                            "', earlier in this run.");
    EXPECT_EQ(lines[2], "Starting processing of 1 file(s)...");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.starts_with("Processing: "); }),
              1);
    EXPECT_EQ(view.calls().back(), finished_notice);
    EXPECT_EQ(read_file(dir / (first + ".backup")), original);
    // The cleaned file differs from the original, while its backup above still holds the original
    // bytes.
    EXPECT_NE(read_file(dir / first), original);
    // A backup under a later name would hold the first pass's cleaned bytes, not the original.
    for (const std::string& other : {order[1], order[2]}) {
        EXPECT_FALSE(fs::exists(dir / (other + ".backup"))) << other;
    }
}

// Paths that name nothing: only the notice, with the log and Start left alone.
struct PathCase {
    std::string label;
    // The path is built from the test's own folder, which exists only once the test has begun.
    std::function<std::string(TempDir&)> path_text;
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << c.label; }

class MissingPath : public CleaningRun, public ::testing::WithParamInterface<PathCase> {};

TEST_P(MissingPath, ShowsOnlyTheNotice) {
    write_miz(dir / "a.miz", mission_with_vpc);
    view.path_text = GetParam().path_text(dir);
    run_cleaning(view);
    // Only two calls are made: Start is never disabled and the log is never cleared.
    EXPECT_EQ(view.calls(), (Calls{"read_path_text", missing_path_notice}));
    // The log still holds what the view started with, because clear_log never came.
    EXPECT_EQ(view.log_lines(), Calls{"the log of an earlier run"});
    // a.miz is on disk, but a path that does not name it exactly leaves it untouched.
    EXPECT_FALSE(fs::exists(dir / "a.miz.backup"));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, MissingPath,
    ::testing::Values(
        PathCase{"empty", [](TempDir&) { return std::string(); }},
        PathCase{"only_quotes", [](TempDir&) { return std::string("\"\"\""); }},
        PathCase{"nothing_there", [](TempDir& d) { return path_to_utf8(d / "nothing.miz"); }},
        // white space is part of the path, only quotes are stripped
        PathCase{"leading_space", [](TempDir& d) { return " " + path_to_utf8(d / "a.miz"); }},
        // a NUL would otherwise cut the name back to a.miz
        PathCase{"embedded_nul",
                 [](TempDir& d) { return path_to_utf8(d / "a.miz") + '\0' + "x"; }}),
    [](const auto& info) { return info.param.label; });

TEST_F(CleaningRun, AFileWithoutTheExtensionIsNoArchive) {
    // The name ends in .backup, not .miz, so the extension check turns it away even though the
    // file exists.
    write_file(dir / "a.miz.backup", "old bytes");
    view.path_text = path_to_utf8(dir / "a.miz.backup");
    run_cleaning(view);
    // The run still goes through its opening calls before finding that no archive remains.
    EXPECT_EQ(view.calls(), no_archive_run());
    EXPECT_EQ(view.log_lines(), Calls{"No valid .miz files found."});
}

TEST_F(CleaningRun, AnEmptyFolderHasNoArchive) {
    view.path_text = path_to_utf8(dir.path());
    run_cleaning(view);
    EXPECT_EQ(view.calls(), no_archive_run());
}

TEST_F(CleaningRun, AFileIsTakenAloneWhateverTheCaseOfItsExtension) {
    write_miz(dir / "A.MIZ", mission_with_vpc);
    write_miz(dir / "b.miz", mission_without_mods);
    // Two leading quotes and one trailing are all stripped, leaving the file's plain path.
    view.path_text = "\"\"" + path_to_utf8(dir / "A.MIZ") + "\"";
    run_cleaning(view);
    // A file path is taken alone, so b.miz beside it is never processed.
    EXPECT_EQ(view.calls(), full_run({{"A.MIZ", std::string(vpc_status)}}));
    EXPECT_FALSE(fs::exists(dir / "b.miz.backup"));
}

TEST_F(CleaningRun, AFolderGivesItsDirectEntriesEndingInMiz) {
    write_miz(dir / "A.MIZ", mission_with_vpc);
    write_miz(dir / "b.Miz", mission_without_mods);
    write_file(dir / "c.miz.backup", "old bytes");
    fs::create_directory(dir / "sub");
    // The listing takes only the folder's direct entries, so this archive in a subfolder is left
    // alone.
    write_miz(dir / "sub" / "inner.miz", mission_with_vpc);
    // A folder whose name ends in .miz passes the extension check and is taken as an archive.
    fs::create_directory(dir / "x.miz");
    view.path_text = path_to_utf8(dir.path());

    run_cleaning(view);

    // The folder named x.miz is taken too; its copy fails, and the run goes on past it.
    Calls calls = view.calls();
    std::vector<std::pair<std::string, std::string>> archives;
    for (const std::string& name : in_listing_order(dir.path(), {"A.MIZ", "b.Miz", "x.miz"})) {
        archives.emplace_back(name, name == "x.miz" ? "Error: (copy failed)" : status_of(name));
    }
    // The copy failure's text comes from the system, so only its "Error: " prefix is checked; it
    // is then replaced with a fixed text so the whole sequence can be compared.
    const auto x_status = std::find(calls.begin(), calls.end(), "log: Processing: x.miz") + 1;
    ASSERT_LT(x_status, calls.end());
    EXPECT_EQ(x_status->rfind("log: -> Error: ", 0), 0U) << *x_status;
    *x_status = "log: -> Error: (copy failed)\n";
    EXPECT_EQ(calls, full_run(archives));
    EXPECT_FALSE(fs::exists(dir / "sub" / "inner.miz.backup"));
    // The old backup is not itself backed up, because its name does not end in .miz.
    EXPECT_FALSE(fs::exists(dir / "c.miz.backup.backup"));
}

// Any mode but Targeted is Radical, and then the mod list is not even read.
class RadicalMode : public CleaningRun, public ::testing::WithParamInterface<int> {};

TEST_P(RadicalMode, NeverReadsTheModList) {
    write_miz(dir / "a.miz", mission_with_vpc);
    view.mode = GetParam();
    view.path_text = path_to_utf8(dir / "a.miz");
    run_cleaning(view);
    // false leaves out read_mod_list_text, and every mod is removed whatever the list holds.
    EXPECT_EQ(view.calls(), full_run({{"a.miz", "All mods removed."}}, false));
}

// Three mode values, none of them Targeted, each expected to give the same run.
INSTANTIATE_TEST_SUITE_P(Modes, RadicalMode, ::testing::Values(1, 0, 3));

struct ModListCase {
    std::string label;
    std::string text;
    std::string status;
};

void PrintTo(const ModListCase& c, std::ostream* out) { *out << c.label; }

class ModList : public CleaningRun, public ::testing::WithParamInterface<ModListCase> {};

TEST_P(ModList, NamesReachTheArchive) {
    write_miz(dir / "a.miz", mission_with_vpc);
    view.mod_list_text = GetParam().text;
    view.path_text = path_to_utf8(dir / "a.miz");
    run_cleaning(view);
    EXPECT_EQ(view.calls(), full_run({{"a.miz", GetParam().status}}));
    EXPECT_TRUE(fs::exists(dir / "a.miz.backup"));
}

INSTANTIATE_TEST_SUITE_P(Texts, ModList,
                         ::testing::Values(ModListCase{"empty_pieces",
                                                       ",, VPC_Objects , Civil_Objects",
                                                       std::string(vpc_status)},
                                           ModListCase{"empty", "", std::string(none_found_status)},
                                           ModListCase{"case_matters", "Civil_Objects,vpc_objects",
                                                       std::string(none_found_status)}),
                         [](const auto& info) { return info.param.label; });

// Ways a folder's listing fails; each prepares the disk and the view, or skips.
struct ListingFailure {
    std::string label;
    std::function<void(TempDir&, RecordingView&)> prepare;
};

void PrintTo(const ListingFailure& c, std::ostream* out) { *out << c.label; }

class ListingFails : public CleaningRun, public ::testing::WithParamInterface<ListingFailure> {};

TEST_P(ListingFails, ReportsAndGivesStartBack) {
    GetParam().prepare(dir, view);
    // GTEST_SKIP inside prepare only returns from prepare, so the skip is checked here before
    // running.
    if (IsSkipped()) return;
    run_cleaning(view);

    const Calls calls = view.calls();
    // Eight calls: the five opening calls, the error logged, the error shown and Start given back,
    // with no progress calls.
    ASSERT_EQ(calls.size(), 8U);
    // The error's text comes from the system, so it is taken from the recorded log call and then
    // required in both places.
    const std::string message = calls[5].substr(std::string("log: ").size());
    EXPECT_EQ(message.rfind("Error: ", 0), 0U) << message;
    EXPECT_EQ(calls, (Calls{"read_path_text", "disable_start", "clear_log", "read_mode",
                            "read_mod_list_text", "log: " + message,
                            "show_error Error / " + message, "enable_start"}));
}

// The folder vanishes after its path was found.
void vanishing_folder(TempDir& dir, RecordingView& view) {
    fs::create_directory(dir / "gone");
    view.path_text = path_to_utf8(dir / "gone");
    // The folder exists when the path is read and is removed once Start is disabled, so only the
    // listing that follows fails.
    view.on_call = [&dir](const std::string& call) {
        if (call == "disable_start") fs::remove(dir / "gone");
    };
}

// A named pipe: it exists, but is neither a file nor a folder.
void named_pipe(TempDir& dir, RecordingView& view) {
#ifdef _WIN32
    (void)dir, (void)view;
    GTEST_SKIP() << "no named pipes in the file system here";
#else
    // mkfifo makes the pipe; the test stops if that fails.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    view.path_text = path_to_utf8(dir / "pipe");
#endif
}

void locked_folder(TempDir& dir, RecordingView& view) {
    fs::create_directory(dir / "locked");
    // With no permissions the listing should fail; if it still works, the user passes permission
    // checks and the case is skipped.
    fs::permissions(dir / "locked", fs::perms::none);
    std::error_code error;
    if (fs::directory_iterator(dir / "locked", error); !error) {
        GTEST_SKIP() << "permissions do not bind this user (root)";
    }
    view.path_text = path_to_utf8(dir / "locked");
}

INSTANTIATE_TEST_SUITE_P(Causes, ListingFails,
                         ::testing::Values(ListingFailure{"vanishing_folder", vanishing_folder},
                                           ListingFailure{"named_pipe", named_pipe},
                                           ListingFailure{"locked_folder", locked_folder}),
                         [](const auto& info) { return info.param.label; });

TEST_F(CleaningRun, AnExceptionEndsTheRunWithStartBack) {
    view.path_text = path_to_utf8(dir.path());
    view.on_call = [](const std::string& call) {
        // The exception leaves the view during read_mode; the run logs its text with "Error: " in
        // front, shows it and gives Start back.
        if (call == "read_mode") throw std::runtime_error("the view broke");
    };
    run_cleaning(view);
    EXPECT_EQ(view.calls(), (Calls{"read_path_text", "disable_start", "clear_log", "read_mode",
                                   "log: Error: the view broke",
                                   "show_error Error / Error: the view broke", "enable_start"}));
}

// The closing notice tells a run with failures from one without: a table of outcomes.
struct OutcomeCase {
    std::string label;
    std::vector<bool> broken;  // per archive, in name order: not a ZIP archive
};

void PrintTo(const OutcomeCase& c, std::ostream* out) { *out << c.label; }

class ClosingNotice : public CleaningRun, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(ClosingNotice, NamesTheFailuresOrTheSuccess) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < GetParam().broken.size(); ++i) {
        // Names m0, m1 and so on carry their index in their second character.
        const std::string name = "m" + std::to_string(i) + ".miz";
        names.push_back(name);
        if (GetParam().broken[i]) {
            write_file(dir / name, "not a ZIP archive");
        } else {
            write_miz(dir / name, mission_with_vpc);
        }
    }
    view.path_text = path_to_utf8(dir.path());
    run_cleaning(view);

    Calls calls = view.calls();
    std::vector<std::pair<std::string, std::string>> archives;
    for (const std::string& name : in_listing_order(dir.path(), names)) {
        // name[1] - '0' recovers the index from the name, which holds while there are fewer than
        // ten archives.
        const bool broken = GetParam().broken[static_cast<std::size_t>(name[1] - '0')];
        archives.emplace_back(name,
                              broken ? "Error: (not a ZIP archive)" : std::string(vpc_status));
        if (!broken) continue;
        // The failure's own words are the cleaning's; here only that it is one counts.
        const auto status = std::find(calls.begin(), calls.end(), "log: Processing: " + name) + 1;
        ASSERT_LT(status, calls.end());
        EXPECT_EQ(status->rfind("log: -> Error: ", 0), 0U) << *status;
        *status = "log: -> Error: (not a ZIP archive)\n";
    }
    EXPECT_EQ(calls, full_run(archives));
}

INSTANTIATE_TEST_SUITE_P(Outcomes, ClosingNotice,
                         ::testing::Values(OutcomeCase{"all_fine", {false, false, false}},
                                           OutcomeCase{"one_failure", {false, true, false}},
                                           OutcomeCase{"all_failures", {true, true}}),
                         [](const auto& info) { return info.param.label; });

TEST_F(CleaningRun, TheClosingNoticeForFailuresIsExact) {
    // The file exists and has the extension but is no ZIP archive, so its cleaning fails.
    write_file(dir / "broken.miz", "not a ZIP archive");
    view.path_text = path_to_utf8(dir / "broken.miz");
    run_cleaning(view);
    EXPECT_EQ(view.calls().back(),
              "show_error Finished / Processing finished with errors: 1 of 1 file(s) could not be "
              "cleaned. See the log.");
}

// A stop after failures says so, as an error, in the same notice.
TEST_F(CleaningRun, AStopAfterFailuresTellsThem) {
    constexpr int count = 40;  // more than a run keeps in hand at once
    for (int i = 0; i < count; ++i) {
        write_file(dir / ("m" + std::to_string(i) + ".miz"), "not a ZIP archive");
    }
    view.path_text = path_to_utf8(dir.path());
    view.on_call = [&](const std::string& call) {
        // The stop is asked for at the first flush, after the first archive's report.
        if (call == "flush_display") view.stop = true;
    };
    run_cleaning(view);
    const Calls calls = view.calls();
    const auto reported = std::count_if(calls.begin(), calls.end(), [](const std::string& call) {
        return call.starts_with("log: Processing: ");
    });
    // Some archives are left unreported, so the run really stopped before the end.
    ASSERT_LT(reported, count);
    // Every file is broken, so each reported archive also failed, and the count appears twice in
    // the notice.
    EXPECT_EQ(calls.back(), "show_error Stopped / Processing stopped after " +
                                std::to_string(reported) + " of 40 file(s); " +
                                std::to_string(reported) + " could not be cleaned. See the log.");
}

// A stop asked for at a given call of a run over three archives: the archive in hand is
// finished, no further one is begun.
struct StopCase {
    std::string label;
    int at_archive;  // the stop comes as this archive (from 1) is flushed; 0: before the first
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.label; }

class Stopping : public CleaningRun, public ::testing::WithParamInterface<StopCase> {};

TEST_P(Stopping, EndsAfterTheArchiveInHand) {
    const std::vector<std::string> names = {"a.miz", "b.miz", "c.miz"};
    for (const std::string& name : names) write_miz(dir / name, mission_with_vpc);
    const std::vector<std::string> order = in_listing_order(dir.path(), names);
    const int at = GetParam().at_archive;
    int flushes = 0;
    view.path_text = path_to_utf8(dir.path());
    view.on_call = [&](const std::string& call) {
        // With at 0, the stop is asked for as the run announces how many files it will process,
        // before any archive is reported.
        if (at == 0 && call.starts_with("log: Starting processing")) view.stop = true;
        // Otherwise the stop comes at the at-th flush, that is, right after the at-th archive's
        // report.
        if (call == "flush_display" && ++flushes == at) view.stop = true;
    };

    run_cleaning(view);

    // Archives already in hand when the stop came (cleaned side by side) are finished and
    // reported like the rest; none is started after it.
    const Calls calls = view.calls();
    const std::size_t reported = static_cast<std::size_t>(std::count_if(
        calls.begin(), calls.end(),
        [](const std::string& call) { return call.starts_with("log: Processing: "); }));
    // The archives flushed before the stop are reported; others already in hand may be reported
    // too.
    EXPECT_GE(reported, static_cast<std::size_t>(at));
    std::vector<std::pair<std::string, std::string>> archives;
    for (const std::string& name : order) archives.emplace_back(name, std::string(vpc_status));
    Calls expected = full_run(archives);
    if (reported < 3) {
        // Drops the 3 closing calls and 4 for each unreported archive. Three archives give 22
        // calls; with 1 reported, 22 - 3 - 8 leaves 11, the opening 7 plus the first archive's 4.
        expected.resize(expected.size() - 3 - 4 * (3 - reported));
        // A stop without failures closes with "Process stopped" and an info notice instead of the
        // completed line.
        expected.insert(expected.end(), {"log: --- Process stopped ---", "enable_start",
                                         "show_info Stopped / Processing stopped after " +
                                             std::to_string(reported) + " of 3 file(s)."});
    }
    EXPECT_EQ(calls, expected);
    for (std::size_t i = 0; i < order.size(); ++i) {
        // Exactly the reported archives have backups; none begun after the stop was touched.
        const bool cleaned = i < reported;
        EXPECT_EQ(fs::exists(dir / (order[i] + ".backup")), cleaned) << order[i];
        if (cleaned) {
            EXPECT_EQ(read_file(dir / order[i]).find("VPC_Objects"), std::string::npos);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Moments, Stopping,
                         ::testing::Values(StopCase{"before_the_first", 0},
                                           StopCase{"after_the_first", 1},
                                           StopCase{"after_the_second", 2},
                                           StopCase{"during_the_last", 3}),
                         [](const auto& info) { return info.param.label; });

// The view goes at each call of a whole run in turn: the run makes no call after it, acts on
// none of its empty answers, and leaves every archive either untouched or whole and cleaned.
class ClosingView : public CleaningRun, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(ClosingView, StopsAtTheNextCall) {
    write_miz(dir / "a.miz", mission_with_vpc);
    write_miz(dir / "b.miz", mission_with_vpc);
    const std::string original = read_file(dir / "a.miz");
    const std::vector<std::string> names = in_listing_order(dir.path(), {"a.miz", "b.miz"});
    const Calls whole =
        full_run({{names[0], std::string(vpc_status)}, {names[1], std::string(vpc_status)}});
    const std::size_t closing_call = GetParam();
    ASSERT_LT(closing_call, whole.size());
    std::size_t made = 0;
    view.path_text = path_to_utf8(dir.path());
    view.on_call = [&](const std::string&) {
        // The view closes as the call at index closing_call is recorded, so that call must be the
        // last one the run makes.
        if (made++ == closing_call) view.is_closed = true;
    };

    run_cleaning(view);

    EXPECT_EQ(view.calls(), Calls(whole.begin(), whole.begin() + closing_call + 1));
    for (const std::string& name : names) {
        // An archive counts as announced when its Processing line comes before the closing call.
        const bool announced = std::find(whole.begin(), whole.begin() + closing_call,
                                         "log: Processing: " + name) < whole.begin() + closing_call;
        // Announced before the view went: cleaned in full. Otherwise never touched, or (in
        // hand beside an earlier one when the view went) cleaned in full all the same.
        const bool backed_up = fs::exists(dir / (name + ".backup"));
        if (announced) {
            EXPECT_TRUE(backed_up) << name;
        }
        // A file still equal to the original has no backup, and a changed one has; nothing is left
        // half-cleaned.
        EXPECT_EQ(read_file(dir / name) == original, !backed_up) << name;
        if (backed_up) {
            EXPECT_EQ(read_file(dir / (name + ".backup")), original) << name;
        }
    }
}

// Every call of the two-archive run above: 7 before the archives, 4 per archive, 3 to close.
INSTANTIATE_TEST_SUITE_P(EachCall, ClosingView, ::testing::Range<std::size_t>(0, 7 + 2 * 4 + 3));

#ifndef _WIN32
// Under a limit on the processes a user may have, the run gets fewer threads than the cores, or
// none beside its own: it works with those it has and ends, every archive cleaned.
TEST_F(CleaningRun, ARunWithFewOrNoThreadsToSpareCleansEveryArchiveAndEnds) {
    // The limit is set for another user, which only root can arrange, as the skip message says.
    if (::geteuid() != 0) GTEST_SKIP() << "the limit is set for the user nobody, which needs root";
    // The limits leave from no spare process up to a few, below a typical core count.
    for (const rlim_t processes : {1, 2, 3, 5}) {
        SCOPED_TRACE(std::to_string(processes) + " processes");
        TempDir folder;
        std::vector<std::string> names;
        for (int i = 0; i < 6; ++i) {
            names.push_back("m" + std::to_string(i) + ".miz");
            write_miz(folder / names.back(), mission_with_vpc);
        }
        // The folder is opened to every user, so the child run can read the archives and write
        // their backups.
        open_to_everyone(folder.path());
        const std::string path = path_to_utf8(folder.path());
        const std::string log = in_child(
            [&] {
                const struct rlimit limit = {processes, processes};
                // If the limit cannot be set, the child returns "no limit", so the checks below
                // fail and show that text.
                if (::setrlimit(RLIMIT_NPROC, &limit) != 0) return std::string("no limit");
                RecordingView child_view;
                child_view.path_text = path;
                run_cleaning(child_view);
                std::string lines;
                // Log lines are joined with newlines so that an archive's announcement and its
                // status can be found as adjacent lines.
                for (const std::string& line : child_view.log_lines()) lines += line + "\n";
                return lines;
            },
            true);
        for (const std::string& name : names) {
            EXPECT_NE(log.find("Processing: " + name + "\n-> " + std::string(vpc_status)),
                      std::string::npos)
                << name;
        }
        // The completed line shows the run ended normally rather than hanging or being stopped.
        EXPECT_NE(log.find("--- Process completed ---"), std::string::npos) << log;
    }
}
#endif

}  // namespace
}  // namespace quenwick::test
