/*
 * Checks list_required_mods on .miz files, which are ZIP archives. Each Case's Maker writes one
 * archive into a temporary folder, with any source files it needs kept in a second folder so they
 * don't count against the check that the archive stands alone. The parameterised test compares
 * names and status, then checks that the archive and its folder are unchanged. A successful
 * listing is then held to clean_mission_text on the same text, and a failure to the status
 * process_mission gives.
 */
#include "cleaning/archive/required_mods.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cleaning/archive/mission_archive.hpp"
#include "cleaning/archive/mission_file.hpp"
#include "cleaning/text/mission_text.hpp"
#include "cleaning/text/white_space.hpp"
#include "support/case_names.hpp"
#include "support/mission_samples.hpp"
#include "support/test_support.hpp"

namespace quenwick {
namespace {

namespace fs = std::filesystem;
using test::have_tool;
using test::read_file;
using test::run_command;
using test::shell_quote;
using test::TempDir;
using test::write_file;
using Names = std::vector<std::string>;

struct Entry {
    std::string name;
    std::string data;
};

// Python's zipfile writes the archive, deflating each entry.
void zip_with_python(const fs::path& archive, const std::vector<Entry>& entries,
                     const fs::path& staging) {
    // The script takes the archive path, then (entry name, source path) pairs: range(2,
    // len(sys.argv), 2) visits each pair's name, and z.write stores that source file under it.
    // Entries options and mission give the arguments archive, options, source-0, mission,
    // source-1.
    std::string command =
        "python3 -c 'import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], \"w\", zipfile.ZIP_DEFLATED) as z:\n"
        "    for i in range(2, len(sys.argv), 2): z.write(sys.argv[i + 1], sys.argv[i])' " +
        shell_quote(archive.string());
    // Sources are named by position, so the k-th entry's bytes sit in source-k; the test body
    // reads the mission text of mission_archive back from source-1.
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const fs::path source = staging / ("source-" + std::to_string(k));
        write_file(source, entries[k].data);
        command += " " + shell_quote(entries[k].name) + " " + shell_quote(source.string());
    }
    const auto result = run_command(command);
    // A fatal failure here only leaves this helper; the test body checks HasFatalFailure after the
    // Maker returns.
    ASSERT_EQ(result.exit_code, 0) << result.output;
}

using Maker = std::function<void(const fs::path& archive, const fs::path& staging)>;

// Options first and mission second, which puts the mission's text in staging source-1.
Maker mission_archive(const std::string& mission) {
    return [mission](const fs::path& archive, const fs::path& staging) {
        zip_with_python(archive, {{"options", "options = {}\n"}, {"mission", mission}}, staging);
    };
}

struct Case {
    std::string name;
    Maker make;
    Names names;
    std::string status;  // empty on success; a failure's whole status, or a part of it
};

// Lets gtest show a case by its name instead of the bytes of its Maker.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class RequiredModsOfArchive : public testing::TestWithParam<Case> {
protected:
    fs::path archive() const { return dir_ / "x.miz"; }
    TempDir dir_;
    TempDir staging_;
};

// The listing, and that it leaves the folder exactly as it was: no backup, nothing written.
TEST_P(RequiredModsOfArchive, ListsTheNamesTheRadicalEditWouldRemove) {
    const Case& c = GetParam();
    if (!have_tool("python3")) GTEST_SKIP() << "python3 is not installed";
    c.make(archive(), staging_.path());
    // GTEST_SKIP or ASSERT inside the Maker only returns from the Maker, so the test stops here
    // rather than list an unfinished archive.
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string original = read_file(archive());

    const RequiredMods listed = list_required_mods(archive());
    EXPECT_EQ(listed.names, c.names);
    // An empty status, or one that itself starts with "Error: ", must match exactly; any other is
    // a fragment, so "is not a ZIP archive" need only appear inside an "Error: " status.
    if (c.status.empty() || c.status.starts_with("Error: ")) {
        EXPECT_EQ(listed.status, c.status);
    } else {
        EXPECT_THAT(listed.status, testing::StartsWith("Error: "));
        EXPECT_THAT(listed.status, testing::HasSubstr(c.status));
    }
    EXPECT_EQ(read_file(archive()), original);
    // Exactly one entry, the archive, so the listing left no backup or temporary file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);

    if (c.status.empty()) {
        // Each ordinary name listed is one that the Targeted edit removes from the same text.
        const std::string mission = with_lf_line_ends(read_file(staging_ / "source-1"));
        for (const std::string& name : listed.names) {
            // The Targeted edit, as its model shows, trims each name and skips empty ones, so its
            // status would not quote these names as listed.
            if (name.empty() || trim_white_space(name) != name) continue;
            EXPECT_EQ(clean_mission_text(mission, Names{name}).status,
                      "Mod '" + name + "': REMOVED");
        }
    } else {
        // A failure is worded as the cleaning words it.
        EXPECT_TRUE(listed.names.empty());
        // The cleaning of the same archive must fail with the very status the listing gave,
        // whatever name it is asked for.
        EXPECT_EQ(process_mission(archive(), Names{"A"}), listed.status);
    }
}

// A requiredModules table of A and B with an end-of-table comment, reused by the no-mission and
// encrypted cases.
const std::string table_of_two =
    "mission = \n{\n\t[\"requiredModules\"] = \n\t{\n\t\t[\"A\"] = \"A\",\n\t\t[\"B\"] = \"B\",\n"
    "\t}, -- end of [\"requiredModules\"]\n";

// The deflated data of `mission` with one byte changed.
void damaged_archive(const fs::path& archive, const fs::path& staging) {
    std::string text;
    // 200 short lines, so the compressed data runs well past the byte changed below.
    for (int k = 0; k < 200; ++k) text += "[\"x" + std::to_string(k) + "\"] = " + "\"y\",\n";
    zip_with_python(archive, {{"mission", text}}, staging);
    std::string bytes = read_file(archive);
    const auto u16 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at])) |
               static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
    };
    // A ZIP local header has 30 fixed bytes, then the file name and extra field whose 16-bit
    // little-endian lengths sit at offsets 26 and 28, so data is the first byte of the compressed
    // mission.
    const std::size_t data = 30 + u16(26) + u16(28);
    bytes[data + 3] = static_cast<char>(bytes[data + 3] ^ 0x55);
    write_file(archive, bytes);
}

void encrypted_archive(const fs::path& archive, const fs::path& staging) {
    // The zip tool writes this archive with -P, which encrypts the entry under a password; running
    // it from staging stores the entry under the plain name mission.
    if (!have_tool("zip")) GTEST_SKIP() << "zip is not installed";
    write_file(staging / "mission", table_of_two);
    const auto result =
        run_command("cd " + shell_quote(staging.string()) + " && zip -q -P secret " +
                    shell_quote(archive.string()) + " mission");
    ASSERT_EQ(result.exit_code, 0) << result.output;
}

// In the not-UTF-8 case the 19-byte head, then space, equals, space, brace, space, bracket and
// quote take offsets 0 to 25, M is 26, and the byte after it is the one reported at 27, counting
// from zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, RequiredModsOfArchive,
    testing::Values(
        Case{"the game's own shape", mission_archive(samples::mission),
             Names{"VPC_Objects", "Civil_Objects"}, ""},
        Case{"several tables, duplicates listed once",
             mission_archive(table_of_two +
                             "[\"requiredModules\"] = {[\"B\"] = \"B\", [\"C\"] = \"C\", [\"A\"] = "
                             "\"other\",},\n[\"requiredModules\"]={[\"C\"]=\"C\"}"),
             Names{"A", "B", "C"}, ""},
        Case{"commented-out and long-commented mods",
             mission_archive("[\"requiredModules\"] = {\n\t--[\"X\"] = \"X\",\n\t--[[ [\"Y\"] = "
                             "\"Y\", ]]\n\t--[==[\n\t[\"Z\"] = \"Z\",\n\t]] ]==] [\"A\"] = "
                             "\"A\", -- [\"W\"] = \"W\",\n},\n"),
             Names{"A"}, ""},
        Case{"heads in comments and strings",
             mission_archive("-- [\"requiredModules\"] = { [\"X\"] = \"X\", },\n--[[\n"
                             "[\"requiredModules\"] = { [\"Y\"] = \"Y\", },\n]]\nx = "
                             "'[\"requiredModules\"] = { [\"Z\"] = \"Z\" }'\n"),
             Names{}, ""},
        Case{"nested tables",
             mission_archive("[\"requiredModules\"] = {\n\t[\"A\"] = {\n\t\t[\"B\"] = \"B\",\n\t\t["
                             "\"requiredModules\"] = { [\"C\"] = \"C\" },\n\t},\n\t[\"D\"] = "
                             "\"D\",\n},\n"),
             Names{"B", "C", "D"}, ""},
        Case{"values that are not double-quoted strings",
             mission_archive("[\"requiredModules\"] = { [\"A\"] = 1, [\"B\"] = nil, [\"C\"] = 'C', "
                             "[\"D\"] = [[D]], ['F'] = \"F\", [\"G\"] = "
                             "\"G\", },\n"),
             Names{"G"}, ""},
        Case{"names as written, escapes and white space kept",
             mission_archive("[\"requiredModules\"] = { [\"a\\\"b\"] = \"x\", [\" spaced \"] = "
                             "\"y\", [\"\"] = \"\", },\n"),
             Names{"a\\\"b", " spaced ", ""}, ""},
        Case{"entries outside the table",
             mission_archive("[\"date\"] = { [\"X\"] = \"X\" },\n[\"requiredModules\"] = {},\n"
                             "[\"Y\"] = \"Y\",\n"),
             Names{}, ""},
        Case{"no table", mission_archive("mission = { [\"A\"] = \"A\", }\n"), Names{}, ""},
        Case{"unclosed table around a closed one",
             mission_archive("[\"requiredModules\"] = {\n\t[\"A\"] = \"A\",\n\t["
                             "\"requiredModules\"] = { [\"B\"] = \"B\", },\n"),
             Names{"B"}, ""},
        Case{"byte-order mark and CR LF",
             mission_archive("\xEF\xBB\xBF[\"requiredModules\"] = {\r\n\t[\"A\"] = \"A\",\r\n"
                             "\t[\"B\"] = \"B\\\r\nC\",\r},\r\n"),
             Names{"A", "B"}, ""},
        Case{"not a ZIP archive",
             [](const fs::path& archive, const fs::path&) {
                 // The file exists but has no ZIP structure at all.
                 write_file(archive, "this is not a ZIP archive");
             },
             Names{}, "is not a ZIP archive"},
        Case{"no mission",
             [](const fs::path& archive, const fs::path& staging) {
                 // Neither entry is named exactly mission: one sits in a folder and the other
                 // differs in case.
                 zip_with_python(archive, {{"sub/mission", table_of_two}, {"Mission", "x"}},
                                 staging);
             },
             Names{}, "Error: 'mission' file not found in archive."},
        Case{"mission not UTF-8",
             mission_archive("[\"requiredModules\"] = { [\"M\xE4rz\"] = \"x\" },"), Names{},
             "': not valid UTF-8 at byte 27"},
        Case{"damaged mission", damaged_archive, Names{}, "entry 'mission' of 'x.miz' is damaged"},
        Case{"encrypted mission", encrypted_archive, Names{},
             "entry 'mission' of 'x.miz' is encrypted"}),
    [](const testing::TestParamInfo<Case>& info) { return test::case_name(info.param.name); });

// A path that is no archive file: an "Error: " status naming it, and nothing made.
TEST(RequiredModsOfPath, ThatIsNoFileIsAnError) {
    const TempDir dir;
    // A file that does not exist and a path that is a folder; each status must name the path's
    // last component.
    for (const fs::path& path : {dir / "absent.miz", dir.path()}) {
        const RequiredMods listed = list_required_mods(path);
        EXPECT_TRUE(listed.names.empty());
        EXPECT_THAT(listed.status, testing::StartsWith("Error: "));
        EXPECT_THAT(listed.status, testing::HasSubstr(path.filename().string()));
    }
    // Listing a missing path must not create it or anything beside it.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace quenwick
