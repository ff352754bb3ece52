/*
 * Unit tests for the command-line program's parts, each called directly: JSON string escaping and
 * JsonWriter's layout, sentence_middle's lowering of a message's capital, ConsoleView's sorting of
 * log lines, notices, failures and the progress line between two streams, the list report's text
 * and totals, and the nearest-word suggestion. The ConsoleStreams fixture gives each test two
 * fresh temporary files as the console's streams. contents reads them back, so a test can compare
 * what each stream received byte for byte, including carriage returns, padding spaces and colour
 * escapes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "cli/console_view.hpp"
#include "cli/json_writer.hpp"
#include "cli/list_report.hpp"
#include "cli/suggestion.hpp"
#include "cli/voice.hpp"
#include "platform/utf8_path.hpp"

namespace quenwick::cli {
namespace {

using namespace std::string_literals;

// One escaping case: the raw text and the complete JSON string literal expected for it, quotes
// included.
struct EscapeCase {
    std::string text;
    std::string json;
};

class JsonString : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(JsonString, EscapesWhatRfc8259Requires) {
    EXPECT_EQ(json_string(GetParam().text), GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonString,
    ::testing::Values(EscapeCase{"VPC_Objects", R"("VPC_Objects")"},
                      EscapeCase{R"(Mod "Q" \ x)", R"("Mod \"Q\" \\ x")"},
                      EscapeCase{"a\nb\rc\td\be\ff", R"("a\nb\rc\td\be\ff")"},
                      EscapeCase{"\x01\x1f\x7f"s + "\0"s, "\"\\u0001\\u001f\x7f\\u0000\""},
                      EscapeCase{"é 日本 /", "\"é 日本 /\""},
                      EscapeCase{"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
                      // Bytes that are no UTF-8 (a Linux file name may hold any) are kept as
                      // U+DC80 to U+DCFF, as Python's os.fsdecode reads them, never U+FFFD: a
                      // stray byte, a cut sequence, an overlong form, an encoded surrogate.
                      EscapeCase{"a\xff"
                                 "b\xc3",
                                 R"("a\udcffb\udcc3")"},
                      EscapeCase{"\xe2\x82z\xc0\xaf", R"("\udce2\udc82z\udcc0\udcaf")"},
                      EscapeCase{"\xed\xa0\x80", R"("\udced\udca0\udc80")"}));

// A path is written with every unit of its name, whatever it holds.
// After a colon a message's own capital goes, but not a name's (all capitals) nor a letter
// outside ASCII.
TEST(Voice, ASentenceMiddleLowersTheCapitalOfAWordOnly) {
    // The cases pin the edges: "ZIP" keeps its capital, the single letter "A" keeps it, the empty
    // text stays empty, and the non-ASCII capital É is left alone.
    EXPECT_EQ(sentence_middle("Permission denied"), "permission denied");
    EXPECT_EQ(sentence_middle("ZIP archive is damaged"), "ZIP archive is damaged");
    EXPECT_EQ(sentence_middle("already lower"), "already lower");
    EXPECT_EQ(sentence_middle("A"), "A");
    EXPECT_EQ(sentence_middle(""), "");
    EXPECT_EQ(sentence_middle("\u00c9tat"), "\u00c9tat");
}

TEST(JsonWriter, WritesAPathWithAllItHolds) {
#ifdef _WIN32
    const std::filesystem::path odd = std::wstring(L"caf\u00e9") + wchar_t{0xD800} + L".miz";
    const char* expected = "\"caf\xc3\xa9\\ud800.miz\"\n";
#else
    const std::filesystem::path odd = "caf\xc3\xa9\xff.miz";
    const char* expected = "\"caf\xc3\xa9\\udcff.miz\"\n";
#endif
    // value accepts a std::filesystem::path directly, and finish ends the document with a newline.
    EXPECT_EQ(JsonWriter().value(odd).finish(), expected);
}

// A Windows name's UTF-16 units: pairs as UTF-8, a lone surrogate as its own escape.
TEST(JsonString, WritesALoneSurrogateOfAWindowsNameAsItself) {
    // The surrogate pair D83D DE00 must become one four-byte UTF-8 character. The u"b" and "b"
    // pieces are separate literals because b is a hex digit and would otherwise extend the escape
    // before it.
    EXPECT_EQ(json_string(u"a\xD83D\xDE00"
                          u"b"),
              "\"a\xf0\x9f\x98\x80"
              "b\"");
    EXPECT_EQ(json_string(u"a\xD800.miz"), R"("a\ud800.miz")");
    // A low surrogate followed by a high one forms no pair, so each is escaped alone, in its own
    // order.
    EXPECT_EQ(json_string(u"\xDC00\xD800"), R"("\udc00\ud800")");
}

TEST(JsonWriter, IndentsNestedValuesAndWritesEmptyOnesShort) {
    // key returns the writer, so value or begin_array/begin_object chain onto it. end_array,
    // end_object and finish must close in the same nesting order as the begins.
    JsonWriter json;
    json.begin_object();
    json.key("name").value("a.miz");
    json.key("count").value(std::uint64_t{3});
    json.key("ok").value(true);
    // An empty array is written as [] on its key's line, while each element of a non-empty
    // container goes on its own line, two more spaces in.
    json.key("none").begin_array().end_array();
    json.key("mods").begin_array().value("A").value("B").end_array();
    json.key("totals").begin_array().begin_object().key("n").value(std::uint64_t{1}).end_object();
    json.end_array();
    json.end_object();
    EXPECT_EQ(json.finish(), R"({
  "name": "a.miz",
  "count": 3,
  "ok": true,
  "none": [],
  "mods": [
    "A",
    "B"
  ],
  "totals": [
    {
      "n": 1
    }
  ]
}
)");
}

// What a stream received, read back from its temporary file.
std::string contents(std::FILE* file) {
    // The flush makes buffered writes reach the file before it is read. After the rewind the whole
    // file is read in 4096-byte blocks. The stream stays open at its end, so later writes append
    // and a later call returns everything again from the start.
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, n);
    return text;
}

class ConsoleStreams : public ::testing::Test {
protected:
    void SetUp() override {
        // std::tmpfile gives a file that is removed when closed, so each test starts with empty
        // streams and leaves nothing behind.
        out = std::tmpfile();
        err = std::tmpfile();
        ASSERT_NE(out, nullptr);
        ASSERT_NE(err, nullptr);
    }
    void TearDown() override {
        std::fclose(out);
        std::fclose(err);
    }
    std::FILE* out = nullptr;
    std::FILE* err = nullptr;

    Console console() const { return {out, err, false}; }
};

// The notices are the window's but for "See the log.": on a console the log is the output.
TEST_F(ConsoleStreams, LogLinesGoOutAsTheWindowShowsThemAndNoticesToTheErrorStream) {
    // Each logged text that ends in a newline is followed by a blank line on out, and one without
    // its own newline gets one, as the expected text shows.
    ConsoleView view(console(), {});
    view.log("Starting processing of 1 file(s)...\n");
    view.log("Processing: a.miz");
    view.log("-> All mods removed.\n");
    view.show_info("Finished", "Processing finished successfully.");
    view.show_error("Error", "The specified path does not exist.");
    view.show_error("Error", "Error: Cannot list the folder 'x': Permission denied");
    view.show_error("Finished",
                    "Processing finished with errors: 1 of 2 file(s) could not be "
                    "cleaned. See the log.");

    EXPECT_EQ(contents(out),
              "Starting processing of 1 file(s)...\n\nProcessing: a.miz\n-> All mods removed.\n\n");
    // An "Error" notice gets the program's prefix with its leading "Error: " dropped. The
    // "Finished" notice with errors is printed like an info notice, with " See the log." cut.
    EXPECT_EQ(contents(err),
              "Processing finished successfully.\n"
              "quenwick-cli: error: The specified path does not exist.\n"
              "quenwick-cli: error: Cannot list the folder 'x': Permission denied\n"
              "Processing finished with errors: 1 of 2 file(s) could not be cleaned.\n");
}

TEST_F(ConsoleStreams, QuietLeavesOnlyTheFailuresNamedByTheirPaths) {
    Console coloured = console();
    coloured.colour = true;
    // progress_columns and quiet are set by designated initialisers. With quiet on, out stays
    // empty, the progress line and the run's finishing notice are left out, and the failure is
    // named by the archive's path. The colour escapes wrap only "error:".
    ConsoleView view(coloured, {.progress_columns = 40, .quiet = true});
    view.log("Processing: b.miz");
    view.archive_begun({1, 1, "m/b.miz"});
    view.archive_done({1, 1, "m/b.miz"}, ArchiveOutcome::failure("Error: 'b.miz' is damaged"));
    view.show_error("Finished",
                    "Processing finished with errors: 1 of 1 file(s) could not be "
                    "cleaned. See the log.");
    EXPECT_EQ(contents(out), "");
    EXPECT_EQ(contents(err), "quenwick-cli: \x1b[1;31merror:\x1b[0m m/b.miz: 'b.miz' is damaged\n");
    // any_failure reports the failed archive even though nothing was written for it beyond the one
    // error line.
    EXPECT_TRUE(view.any_failure());
}

TEST_F(ConsoleStreams, AFailureIsAnArchivesFailedOutcomeOrTheRunsErrorNotice) {
    const std::filesystem::path archive = "m/b.miz";
    ConsoleView fine(console(), {});
    // A done outcome counts as success whatever its text says, and a logged line that begins "->
    // Error:" does not count either. A failure outcome or an error notice each set any_failure.
    fine.archive_done({1, 1, archive}, ArchiveOutcome::done("Mod 'A': NOT FOUND"));
    fine.log("-> Error: the words of a line decide nothing\n");
    fine.show_info("Finished", "Processing finished successfully.");
    EXPECT_FALSE(fine.any_failure());

    ConsoleView failed(console(), {});
    failed.archive_done({1, 1, archive}, ArchiveOutcome::failure("Error: not a ZIP archive"));
    EXPECT_TRUE(failed.any_failure());

    ConsoleView run(console(), {});
    run.show_error("Error", "Error: Cannot list the folder 'x': Permission denied");
    EXPECT_TRUE(run.any_failure());
}

TEST_F(ConsoleStreams, TheProgressLineStandsWhileAnArchiveIsInHandAndIsWipedBeforeOtherOutput) {
    ConsoleView view(console(), {.progress_columns = 40});
    view.log("Processing: name.miz");
    view.archive_begun({3, 28, "m/name.miz"});
    // The progress line is written without a newline, so it stays on screen until the next output
    // overwrites it.
    EXPECT_EQ(contents(err), "[3/28] name.miz");
    view.log("-> All mods removed.\n");
    view.log("Restoring: é.miz");
    view.archive_begun({4, 28, path_from_utf8("m/é.miz")});
    view.show_info("Finished", "Done.");
    // Wiping writes \r, then as many spaces as the line's columns, then \r. "[3/28] name.miz" is
    // 15 columns. "[4/28] é.miz" is 12 columns although é takes two bytes, so the width is counted
    // in characters, not bytes. Only the file name is shown, not the "m/" folder.
    EXPECT_EQ(contents(err), "[3/28] name.miz\r" + std::string(15, ' ') + "\r[4/28] é.miz\r" +
                                 std::string(12, ' ') + "\rDone.\n");
    EXPECT_EQ(contents(out), "Processing: name.miz\n-> All mods removed.\n\nRestoring: é.miz\n");
}

TEST_F(ConsoleStreams, AProgressLineWiderThanTheTerminalIsCutShort) {
    ConsoleView view(console(), {.progress_columns = 16});
    // show_progress takes a zero-based index, so 0 of 9 prints as [1/9]. With 16 columns the line
    // uses at most 15: "[1/9] " takes 6 and "..." takes 3, which leaves 6 for the name, "Operat".
    view.show_progress(0, 9, "Operation_日本_Long_Name.miz");
    EXPECT_EQ(contents(err), "[1/9] Operat...");  // 15 columns: the last one stays free
}

TEST(ListText, OneLinePerArchiveThenEachModsCountOfTheArchivesRead) {
    // Each archive's line shows its file name without the folder. The totals are sorted without
    // regard to case, so A-4E-C comes before VPC_Objects.
    ModSurvey survey;
    survey.archives = {{"m/a.miz", {{"VPC_Objects", "A-4E-C"}, ""}},
                       {"m/b.miz", {{}, ""}},
                       {"m/c.miz", {{"A-4E-C"}, ""}}};
    // The `none` survey below never sets totals; it requires no mods and gets the "No mods
    // required" line, with "archive" singular for a count of 1.
    survey.totals = count_mods(survey.archives);
    EXPECT_EQ(list_text(survey),
              "a.miz: VPC_Objects, A-4E-C\n"
              "b.miz: (none)\n"
              "c.miz: A-4E-C\n"
              "\n"
              "Mods required (3 archives):\n"
              "  A-4E-C: 2 of 3 archives\n"
              "  VPC_Objects: 1 of 3 archives\n");

    ModSurvey none;
    none.archives = {{"b.miz", {{}, ""}}};
    EXPECT_EQ(list_text(none), "b.miz: (none)\n\nNo mods required (1 archive).\n");
}

// An archive that could not be read is never counted among those that require nothing.
TEST(ListText, CountsWhatItCouldNotRead) {
    // The inner pair's second member holds the reading error, which is empty for an archive that
    // was read.
    const ArchiveMods unreadable = {"m/c.miz", {{}, "Error: 'mission' file not found in archive."}};
    ModSurvey some;
    some.archives = {{"m/a.miz", {{"VPC_Objects"}, ""}}, {"m/b.miz", {{}, ""}}, unreadable};
    some.totals = count_mods(some.archives);
    // Unread archives leave the denominators: VPC_Objects is 1 of 2, not 1 of 3, and the header
    // gives both the read count and the unread count.
    EXPECT_EQ(list_text(some),
              "a.miz: VPC_Objects\nb.miz: (none)\n"
              "c.miz: Error: 'mission' file not found in archive.\n\n"
              "Mods required (2 of 3 archives read; 1 could not be read):\n"
              "  VPC_Objects: 1 of 2 archives\n");

    ModSurvey nothing_required;
    nothing_required.archives = {{"m/b.miz", {{}, ""}}, unreadable};
    EXPECT_THAT(list_text(nothing_required),
                ::testing::EndsWith("\nNo mods required (1 of 2 archives read; 1 could not be "
                                    "read).\n"));

    ModSurvey none_read;
    none_read.archives = {unreadable};
    // With nothing read there is no mods section at all, only the counts line.
    EXPECT_EQ(list_text(none_read),
              "c.miz: Error: 'mission' file not found in archive.\n\n"
              "0 of 1 archive read; 1 could not be read.\n");
}

TEST(Suggestion, NamesTheNearestWithinTwoEdits) {
    const std::vector<std::string> commands = {"clean", "list", "restore", "help"};
    EXPECT_EQ(nearest("lst", commands), "list");
    EXPECT_EQ(nearest("restroe", commands), "restore");  // two letters swapped
    EXPECT_EQ(nearest("claen", commands), "clean");
    // The candidates are whatever list is passed in, so the same function suggests options as well
    // as commands.
    EXPECT_EQ(nearest("--jsn", {"--json", "--recursive"}), "--json");
    // "frob" is more than two edits from each of the four commands, so nothing is suggested.
    EXPECT_EQ(nearest("frob", commands), std::nullopt);
    EXPECT_EQ(nearest("x", commands), std::nullopt);  // every word is one edit from a letter
}

TEST(ModTotals, CountArchivesPerModSortedWithoutRegardToCase) {
    const std::vector<ArchiveMods> archives = {{"a.miz", {{"b_mod", "A-4E-C"}, ""}},
                                               {"b.miz", {{"a-4e-c", "A-4E-C", "B_mod"}, ""}},
                                               {"c.miz", {{}, "Error: damaged"}}};
    // An archive counts once for a mod even if it names the mod more than once. Unread c.miz adds
    // nothing. Names equal but for case stay apart and sort together, upper case first: A-4E-C=2
    // (a.miz and b.miz) before a-4e-c=1.
    const std::vector<ModTotal> totals = count_mods(archives);
    std::vector<std::string> seen;
    for (const ModTotal& t : totals) seen.push_back(t.name + "=" + std::to_string(t.archives));
    // Names that differ in case are different mods to the Targeted edit.
    EXPECT_THAT(seen, ::testing::ElementsAre("A-4E-C=2", "a-4e-c=1", "B_mod=1", "b_mod=1"));
}

}  // namespace
}  // namespace quenwick::cli
