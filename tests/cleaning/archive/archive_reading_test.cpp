// The plan of the rebuilt archive comes from the central directory alone: the names as extraction
// reads them, compared exactly, in the order of a walk of their tree. Reading the entries decodes
// and checks each one, on two threads when that pays, and fails at the first fault in the
// archive's order, the plan's own included.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "cleaning/archive/archive_file.hpp"
#include "cleaning/archive/archive_plan.hpp"
#include "cleaning/archive/entry_data.hpp"
#include "cleaning/archive/file_failure.hpp"
#include "support/test_support.hpp"
#include "zip/zip_error.hpp"
#include "zip/zip_reader.hpp"
#include "zip/zip_writer.hpp"

namespace quenwick::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// ---- the plan ---------------------------------------------------------------------------------

std::vector<zip::FileHeader> headers(const std::vector<std::string>& names) {
    // Builds central-directory records that set only the name, the raw name (the same bytes) and
    // the UTF-8 flag; every other field keeps its default. The plan tests read no archive, since
    // plan_archive works from these records alone.
    std::vector<zip::FileHeader> files;
    for (const std::string& name : names) {
        zip::FileHeader file;
        file.name = name;
        file.raw_name = name;
        file.flags = zip::flag_utf8;
        files.push_back(file);
    }
    return files;
}

// One plan case: the names given, the rules to use, and the plan, mission and failure expected.
struct PlanCase {
    std::string label;
    std::vector<std::string> names;  // in the central directory's order
    // Chooses PlatformRules::windows_rules() over posix_rules() when the plan is made.
    bool windows = false;
    // The plan: each entry's name and the index of the entry whose data it holds.
    std::vector<std::pair<std::string, std::size_t>> planned;
    std::optional<std::size_t> mission;  // the entry of the archive that is `mission`
    std::string failure;                 // part of the plan's failure, if it has one
};

void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.label; }

class Plan : public ::testing::TestWithParam<PlanCase> {};

// Checks the plan's order and sources, its mission, which entries it keeps, and its failure
// against the case.
TEST_P(Plan, ComesFromTheCentralDirectory) {
    const PlanCase& c = GetParam();
    const std::vector<zip::FileHeader> files = headers(c.names);
    // "x.miz" is only the archive name that the failure message shows, as the check of
    // plan.failure below requires.
    const ArchivePlan plan = plan_archive(
        files, "x.miz", c.windows ? PlatformRules::windows_rules() : PlatformRules::posix_rules());
    std::vector<std::pair<std::string, std::size_t>> planned;
    // Flattens the plan to (name, source) pairs, so that one comparison checks both the walk order
    // and which entry each name draws its data from.
    for (const PlannedEntry& entry : plan.entries) planned.emplace_back(entry.name, entry.source);
    EXPECT_EQ(planned, c.planned);
    // plan.mission indexes plan.entries, while the case gives an index among the names. In the
    // walk case, "mission" is second in the plan and its source is 5, so 5 is compared.
    EXPECT_EQ(plan.mission ? std::optional(plan.entries[*plan.mission].source) : std::nullopt,
              c.mission);
    // kept[i] must be nonzero exactly when some planned entry draws from entry i. In
    // later_same_name_takes_the_earlier_place, "./x" (2) replaces "x" (0), so kept[0] is 0.
    for (std::size_t i = 0; i < files.size(); ++i) {
        const bool holds = std::any_of(plan.entries.begin(), plan.entries.end(),
                                       [&](const PlannedEntry& e) { return e.source == i; });
        EXPECT_EQ(plan.kept[i] != 0, holds) << c.names[i];
    }
    // Each failing case puts the name that cannot be planned last, so failed_at must be the last
    // index and the message must name that entry and the archive.
    if (c.failure.empty()) {
        EXPECT_FALSE(plan.failed_at.has_value()) << plan.failure;
    } else {
        ASSERT_TRUE(plan.failed_at.has_value());
        EXPECT_EQ(*plan.failed_at, c.names.size() - 1);
        EXPECT_THAT(plan.failure, HasSubstr("cannot extract entry '" + c.names.back() +
                                            "' of 'x.miz': " + c.failure));
    }
}

// In the walk case, the top-level files "a" (1) and "mission" (5) come first. Then come b's files
// x, y and c in the order they first appeared, then b's subfolder d/q, then c/z. The folder entry
// "e/" yields no planned entry.
INSTANTIATE_TEST_SUITE_P(
    Cases, Plan,
    ::testing::Values(
        // Files of a folder first, then its subfolders, each as it first appeared.
        PlanCase{"walk_in_first_appearance_order",
                 {"b/x", "a", "b/y", "e/", "c/z", "mission", "b/d/q", "b/c"},
                 false,
                 {{"a", 1},
                  {"mission", 5},
                  {"b/x", 0},
                  {"b/y", 2},
                  {"b/c", 7},
                  {"b/d/q", 6},
                  {"c/z", 4}},
                 5,
                 ""},
        PlanCase{"later_same_name_takes_the_earlier_place",
                 {"x", "y", "./x", "sub/../y"},
                 false,
                 {{"x", 2}, {"y", 1}, {"sub/y", 3}},
                 std::nullopt,
                 ""},
        // Under Windows rules too, names that differ only in case are two entries.
        PlanCase{
            "case_distinct_names_stay_two",
            {"MISSION", "l10n/DEFAULT/Alarm.ogg", "mission", "l10n/DEFAULT/alarm.ogg", "L10N/x"},
            true,
            {{"MISSION", 0},
             {"mission", 2},
             {"l10n/DEFAULT/Alarm.ogg", 1},
             {"l10n/DEFAULT/alarm.ogg", 3},
             {"L10N/x", 4}},
            2,
            ""},
        PlanCase{"windows_rules_change_names",
                 {"mission", "a\\b:c?", "trail. ", "COM1.txt"},
                 true,
                 {{"mission", 0}, {"trail", 2}, {"COM1.txt", 3}, {"a/b_c_", 1}},
                 0,
                 ""},
        PlanCase{"mission_only_at_the_top",
                 {"sub/mission", "mission/"},
                 false,
                 {{"sub/mission", 0}},
                 std::nullopt,
                 ""},
        PlanCase{
            "root_folder_entry_passed_over", {"./", "mission"}, false, {{"mission", 1}}, 1, ""},
        PlanCase{"file_where_its_folder_goes",
                 {"mission", "dir", "dir/big"},
                 false,
                 {{"mission", 0}, {"dir", 1}},
                 0,
                 "the archive has a file 'dir' where its folder would be"},
        PlanCase{"folder_where_a_file_goes",
                 {"dir/a", "dir"},
                 false,
                 {{"dir/a", 0}},
                 std::nullopt,
                 "the archive has a folder of that name"},
        PlanCase{"name_without_a_component",
                 {"mission", "../"},
                 false,
                 {{"mission", 0}},
                 0,
                 "its name has no file or folder name in it"}),
    [](const ::testing::TestParamInfo<PlanCase>& info) { return info.param.label; });

// ---- reading the entries ----------------------------------------------------------------------

struct Item {
    // One entry to write: its name, its data, and whether write_items corrupts it afterwards.
    std::string name;
    std::string data;
    bool damaged = false;  // a byte of its compressed data is changed
};

// Character i is first + (7i + i/13) mod 26. For example, i = 13 with 'a' gives 'a' + (91 + 1) mod
// 26 = 'a' + 14 = 'o'.
std::string letters(std::size_t size, char first) {
    std::string text(size, ' ');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>(first + (i * 7 + i / 13) % 26);
    return text;
}

// Large enough for a second thread.
const std::string big = letters(1500000, 'a');

// Writes the items as an archive through staging files, one per item, then corrupts the compressed
// data of each damaged item in place.
void write_items(const fs::path& archive, const std::vector<Item>& items, const fs::path& staging) {
    fs::create_directories(staging);
    {
        // The Writer is scoped so that it is finished and destroyed before the archive is opened
        // for reading.
        zip::Writer writer(archive);
        int n = 0;
        for (const Item& item : items) {
            const fs::path source = staging / ("source-" + std::to_string(n++));
            write_file(source, item.data);
            writer.add({item.name, source, std::time(nullptr), 0100644});
        }
        writer.finish();
    }
    // Local header offsets come from the central directory in the order the entries were added,
    // which is also the order of items, so offsets[i] belongs to items[i].
    std::vector<std::uint64_t> offsets;
    {
        const zip::Reader reader(archive);
        for (const zip::FileHeader& file : reader.files())
            offsets.push_back(file.local_header_offset);
    }
    std::string bytes = read_file(archive);
    // Reads a little-endian 16-bit field from the archive's bytes.
    const auto u16 = [&](std::uint64_t at) {
        return static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at])) |
               static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
    };
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!items[i].damaged) continue;
        // A local header is 30 fixed bytes, with the name length at offset 26 and the extra field
        // length at 28; the data follows the name and the extra field. For a one-letter name with
        // no extra field, the data starts at offset + 31.
        const std::uint64_t data = offsets[i] + 30 + u16(offsets[i] + 26) + u16(offsets[i] + 28);
        // Flips bits of the third byte of compressed data with XOR 0x55. The damaged items in the
        // cases are 5000 bytes or more, so their compressed data reaches that byte.
        bytes[data + 2] = static_cast<char>(bytes[data + 2] ^ 0x55);
    }
    // Writes the whole changed archive back over the original.
    write_file(archive, bytes);
}

// One reading case: the items written, each kept entry's expected name and data in plan order, and
// part of the expected failure.
struct ReadCase {
    std::string label;
    std::vector<Item> items;
    std::vector<std::pair<std::string, std::string>> files;  // the held data of each entry kept
    std::string failure;  // part of the failure's message, if it fails
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.label; }

class Reading : public ::testing::TestWithParam<ReadCase> {};

// Writes the archive, plans it from its central directory, and reads every entry through one
// Reader.
TEST_P(Reading, ChecksEveryEntryAndFailsAtTheFirstFault) {
    const ReadCase& c = GetParam();
    TempDir dir;
    const fs::path archive = dir / "x.miz";
    write_items(archive, c.items, dir / "staging");
    const ArchiveFile file(archive);
    // The Reader reads through the open ArchiveFile, and messages name it "x.miz".
    const zip::Reader reader(file, "x.miz");
    const ArchivePlan plan = plan_archive(reader.files(), archive, PlatformRules::posix_rules());

    // A failing case must make read_entries throw, whether the fault is a damaged entry or the
    // plan's own failure, with the expected part in its message.
    if (!c.failure.empty()) {
        EXPECT_THAT([&] { read_entries(reader, plan); },
                    ::testing::Throws<std::exception>(
                        ::testing::Property(&std::exception::what, HasSubstr(c.failure))));
        return;
    }
    // read_entries gives one ReadEntry per central-directory entry, so a planned entry is looked
    // up by its source, not by its place in the plan.
    const std::vector<ReadEntry> entries = read_entries(reader, plan);
    // The plan must hold exactly the expected kept entries; a later same-named entry leaves one.
    ASSERT_EQ(plan.entries.size(), c.files.size());
    for (std::size_t i = 0; i < c.files.size(); ++i) {
        const PlannedEntry& planned = plan.entries[i];
        EXPECT_EQ(planned.name, c.files[i].first);
        const ReadEntry& read = entries[planned.source];
        // Our writer's Deflate data is one whole stream: copied, except the mission, held.
        if (planned.name == "mission") {
            EXPECT_EQ(read.data, EntryData::held);
            EXPECT_TRUE(read.bytes == c.files[i].second) << planned.name;
        } else {
            EXPECT_EQ(read.data, EntryData::copied) << planned.name;
        }
    }
}

// In damage_before_the_plans_failure, the damaged "a" (0) comes before "a/b" (1), where the plan
// fails, so the read fault is reported. In plans_failure_before_damage, the plan fails at "a/b"
// (1) before the damaged "mission" (2) is read.
INSTANTIATE_TEST_SUITE_P(
    Cases, Reading,
    ::testing::Values(ReadCase{"large_entry_among_others",
                               {{"options", "o"}, {"mission", big}, {"l10n/DEFAULT/a.lua", "a"}},
                               {{"options", "o"}, {"mission", big}, {"l10n/DEFAULT/a.lua", "a"}},
                               ""},
                      ReadCase{"large_entry_nested",
                               {{"l10n/DEFAULT/big.ogg", big}, {"l10n/DEFAULT/b", "b"}},
                               {{"l10n/DEFAULT/big.ogg", big}, {"l10n/DEFAULT/b", "b"}},
                               ""},
                      ReadCase{"later_same_name_wins",
                               {{"mission", big}, {"mission", "later"}},
                               {{"mission", "later"}},
                               ""},
                      ReadCase{"later_large_same_name_wins",
                               {{"mission", "earlier"}, {"./mission", big}},
                               {{"mission", big}},
                               ""},
                      ReadCase{"file_where_its_folder_goes",
                               {{"dir", "file"}, {"dir/big", big}},
                               {},
                               "the archive has a file 'dir' where its folder would be"},
                      // A damaged entry before the name that cannot be planned is the fault met
                      // first; one after it is not read.
                      ReadCase{"damage_before_the_plans_failure",
                               {{"a", letters(5000, 'c'), true}, {"a/b", big}},
                               {},
                               "entry 'a' "},
                      ReadCase{"plans_failure_before_damage",
                               {{"a", "a"}, {"a/b", "b"}, {"mission", big, true}},
                               {},
                               "where its folder would be"},
                      ReadCase{"earlier_failure_first",
                               {{"a", letters(5000, 'c'), true}, {"mission", big, true}},
                               {},
                               "entry 'a' "},
                      ReadCase{"large_failure_first",
                               {{"mission", big, true}, {"b", letters(5000, 'c'), true}},
                               {},
                               "entry 'mission' "},
                      // The second thread meets the last entry's fault long before the first
                      // thread, busy with the large entry, comes to the earlier fault.
                      ReadCase{"earlier_failure_behind_a_large_entry",
                               {{"mission", big},
                                {"a", letters(5000, 'c'), true},
                                {"b", "b"},
                                {"z", letters(5000, 'd'), true}},
                               {},
                               "entry 'a' "},
                      ReadCase{"large_failure_alone",
                               {{"a", "a"}, {"mission", big, true}, {"b", "b"}},
                               {},
                               "entry 'mission' "}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return info.param.label; });

}  // namespace
}  // namespace quenwick::test
