#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "cli/console_view.hpp"
#include "cli/json_writer.hpp"
#include "cli/list_report.hpp"

namespace quenwick::cli {
namespace {

using namespace std::string_literals;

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
                      // Bytes that are no UTF-8 (a Linux file name may hold any) become U+FFFD.
                      EscapeCase{"a\xff"
                                 "b\xc3",
                                 "\"a\xef\xbf\xbd"
                                 "b\xef\xbf\xbd\""}));

TEST(JsonWriter, IndentsNestedValuesAndWritesEmptyOnesShort) {
    JsonWriter json;
    json.begin_object();
    json.key("name").value("a.miz");
    json.key("count").value(std::uint64_t{3});
    json.key("ok").value(true);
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
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, n);
    return text;
}

class Console : public ::testing::Test {
protected:
    void SetUp() override {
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
};

TEST_F(Console, LogLinesGoOutAsTheWindowShowsThemAndNoticesToTheErrorStream) {
    ConsoleView view({"Missions", 2, "A, B"}, out, err, 0);
    EXPECT_EQ(view.read_path_text(), "Missions");
    EXPECT_EQ(view.read_mode(), 2);
    EXPECT_EQ(view.read_mod_list_text(), "A, B");
    view.log("Starting processing of 1 file(s)...\n");
    view.log("Processing: a.miz");
    view.log("-> All mods removed.\n");
    view.show_info("Finished", "Processing finished successfully.");
    view.show_error("Error", "The specified path does not exist.");
    view.show_error("Error", "Error: Cannot list the folder 'x': Permission denied");

    EXPECT_EQ(contents(out),
              "Starting processing of 1 file(s)...\n\nProcessing: a.miz\n-> All mods removed.\n\n");
    EXPECT_EQ(contents(err),
              "Processing finished successfully.\n"
              "Error: The specified path does not exist.\n"
              "Error: Cannot list the folder 'x': Permission denied\n");
}

TEST_F(Console, AFailureIsAnArchivesFailedOutcomeOrTheRunsErrorNotice) {
    const std::filesystem::path archive = "m/b.miz";
    ConsoleView fine({}, out, err, 0);
    fine.archive_done({1, 1, archive}, ArchiveOutcome::done("Mod 'A': NOT FOUND"));
    fine.log("-> Error: the words of a line decide nothing\n");
    fine.show_info("Finished", "Processing finished successfully.");
    EXPECT_FALSE(fine.any_failure());

    ConsoleView failed({}, out, err, 0);
    failed.archive_done({1, 1, archive}, ArchiveOutcome::failure("Error: not a ZIP archive"));
    EXPECT_TRUE(failed.any_failure());

    ConsoleView run({}, out, err, 0);
    run.show_error("Error", "Error: Cannot list the folder 'x': Permission denied");
    EXPECT_TRUE(run.any_failure());
}

TEST_F(Console, TheProgressLineStandsWhileAnArchiveIsInHandAndIsWipedBeforeOtherOutput) {
    ConsoleView view({}, out, err, 40);
    view.log("Processing: name.miz");
    view.archive_begun({3, 28, "m/name.miz"});
    EXPECT_EQ(contents(err), "[3/28] name.miz");
    view.log("-> All mods removed.\n");
    view.log("Restoring: é.miz");
    view.archive_begun({4, 28, "m/é.miz"});
    view.show_info("Finished", "Done.");
    EXPECT_EQ(contents(err), "[3/28] name.miz\r" + std::string(15, ' ') + "\r[4/28] é.miz\r" +
                                 std::string(12, ' ') + "\rDone.\n");
    EXPECT_EQ(contents(out), "Processing: name.miz\n-> All mods removed.\n\nRestoring: é.miz\n");
}

TEST_F(Console, AProgressLineWiderThanTheTerminalIsCutShort) {
    ConsoleView view({}, out, err, 16);
    view.set_progress_maximum(9);
    view.show_progress(0, 9, "Operation_日本_Long_Name.miz");
    EXPECT_EQ(contents(err), "[1/9] Operat...");  // 15 columns: the last one stays free
}

TEST(ListText, OneLinePerArchiveThenEachModsCount) {
    ModSurvey survey;
    survey.archives = {{"m/a.miz", {{"VPC_Objects", "A-4E-C"}, ""}},
                       {"m/b.miz", {{}, ""}},
                       {"m/c.miz", {{}, "Error: 'mission' file not found in archive."}}};
    survey.totals = count_mods(survey.archives);
    EXPECT_EQ(list_text(survey),
              "a.miz: VPC_Objects, A-4E-C\n"
              "b.miz: (none)\n"
              "c.miz: Error: 'mission' file not found in archive.\n"
              "\n"
              "Mods required (3 archives):\n"
              "  A-4E-C: 1 of 3 archives\n"
              "  VPC_Objects: 1 of 3 archives\n");

    ModSurvey none;
    none.archives = {{"b.miz", {{}, ""}}};
    EXPECT_EQ(list_text(none), "b.miz: (none)\n\nNo mods required (1 archive).\n");
}

TEST(ModTotals, CountArchivesPerModSortedWithoutRegardToCase) {
    const std::vector<ArchiveMods> archives = {{"a.miz", {{"b_mod", "A-4E-C"}, ""}},
                                               {"b.miz", {{"a-4e-c", "A-4E-C", "B_mod"}, ""}},
                                               {"c.miz", {{}, "Error: damaged"}}};
    const std::vector<ModTotal> totals = count_mods(archives);
    std::vector<std::string> seen;
    for (const ModTotal& t : totals) seen.push_back(t.name + "=" + std::to_string(t.archives));
    // Names that differ in case are different mods to the Targeted edit.
    EXPECT_THAT(seen, ::testing::ElementsAre("A-4E-C=2", "a-4e-c=1", "B_mod=1", "b_mod=1"));
}

}  // namespace
}  // namespace quenwick::cli
