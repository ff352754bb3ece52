// Extraction gives what extracting the entries in turn gives, also when two threads extract them
// from both ends: the same files, the later of two same-named entries, and the first failure in
// the archive's order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "cleaning/archive/archive_extraction.hpp"
#include "support/test_support.hpp"
#include "zip/zip_error.hpp"
#include "zip/zip_reader.hpp"
#include "zip/zip_writer.hpp"

namespace quenwick::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

struct Item {
    std::string name;
    std::string data;
    bool damaged = false;  // a byte of its compressed data is changed
};

std::string letters(std::size_t size, char first) {
    std::string text(size, ' ');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>(first + (i * 7 + i / 13) % 26);
    return text;
}

// Large enough for a second thread.
const std::string big = letters(1500000, 'a');

void write_items(const fs::path& archive, const std::vector<Item>& items, const fs::path& staging) {
    fs::create_directories(staging);
    {
        zip::Writer writer(archive);
        int n = 0;
        for (const Item& item : items) {
            const fs::path source = staging / ("source-" + std::to_string(n++));
            write_file(source, item.data);
            writer.add({item.name, source, std::time(nullptr), 0100644});
        }
        writer.finish();
    }
    std::vector<std::uint64_t> offsets;
    {
        const zip::Reader reader(archive);
        for (const zip::FileHeader& file : reader.files())
            offsets.push_back(file.local_header_offset);
    }
    std::string bytes = read_file(archive);
    const auto u16 = [&](std::uint64_t at) {
        return static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at])) |
               static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
    };
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!items[i].damaged) continue;
        const std::uint64_t data = offsets[i] + 30 + u16(offsets[i] + 26) + u16(offsets[i] + 28);
        bytes[data + 2] = static_cast<char>(bytes[data + 2] ^ 0x55);
    }
    write_file(archive, bytes);
}

struct ExtractionCase {
    std::string label;
    std::vector<Item> items;
    std::vector<std::pair<std::string, std::string>> files;  // what the folder holds after
    std::string failure;  // part of the failure's message, if it fails
};

void PrintTo(const ExtractionCase& c, std::ostream* os) { *os << c.label; }

class Extraction : public ::testing::TestWithParam<ExtractionCase> {};

TEST_P(Extraction, GivesWhatExtractingInTurnGives) {
    const ExtractionCase& c = GetParam();
    TempDir dir;
    const fs::path archive = dir / "x.miz";
    write_items(archive, c.items, dir / "staging");
    const fs::path folder = dir / "work";
    fs::create_directories(folder);

    if (!c.failure.empty()) {
        EXPECT_THAT([&] { extract_archive(archive, folder, PlatformRules::posix_rules()); },
                    ::testing::Throws<std::exception>(
                        ::testing::Property(&std::exception::what, HasSubstr(c.failure))));
        return;
    }
    extract_archive(archive, folder, PlatformRules::posix_rules());
    std::size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) ++count;
    }
    EXPECT_EQ(count, c.files.size());
    for (const auto& [name, data] : c.files) {
        ASSERT_TRUE(fs::exists(folder / name)) << name;
        EXPECT_TRUE(read_file(folder / name) == data) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Extraction,
    ::testing::Values(
        ExtractionCase{"large_entry_among_others",
                       {{"options", "o"}, {"mission", big}, {"l10n/DEFAULT/a.lua", "a"}},
                       {{"options", "o"}, {"mission", big}, {"l10n/DEFAULT/a.lua", "a"}},
                       ""},
        ExtractionCase{"large_entry_nested",
                       {{"l10n/", ""}, {"l10n/DEFAULT/big.ogg", big}, {"l10n/DEFAULT/b", "b"}},
                       {{"l10n/DEFAULT/big.ogg", big}, {"l10n/DEFAULT/b", "b"}},
                       ""},
        ExtractionCase{"later_same_name_wins",
                       {{"mission", big}, {"mission", "later"}},
                       {{"mission", "later"}},
                       ""},
        ExtractionCase{"later_large_same_name_wins",
                       {{"mission", "earlier"}, {"./mission", big}},
                       {{"mission", big}},
                       ""},
        ExtractionCase{"file_where_its_folder_goes",
                       {{"dir", "file"}, {"dir/big", big}},
                       {},
                       "cannot create the folder"},
        ExtractionCase{"earlier_failure_first",
                       {{"a", letters(5000, 'c'), true}, {"mission", big, true}},
                       {},
                       "entry 'a' "},
        ExtractionCase{"large_failure_first",
                       {{"mission", big, true}, {"b", letters(5000, 'c'), true}},
                       {},
                       "entry 'mission' "},
        // The second thread meets the last entry's fault long before the first thread, busy
        // with the large entry, comes to the earlier fault.
        ExtractionCase{"earlier_failure_behind_a_large_entry",
                       {{"mission", big},
                        {"a", letters(5000, 'c'), true},
                        {"b", "b"},
                        {"z", letters(5000, 'd'), true}},
                       {},
                       "entry 'a' "},
        ExtractionCase{"large_failure_alone",
                       {{"a", "a"}, {"mission", big, true}, {"b", "b"}},
                       {},
                       "entry 'mission' "}),
    [](const ::testing::TestParamInfo<ExtractionCase>& info) { return info.param.label; });

// The folder lists the files as it would after extracting in turn, though two threads fill them
// from both ends: the rebuilt archive's order does not depend on which thread came first. Where
// there is one, the test runs on a tmpfs (/dev/shm), which lists a folder in the order its files
// were made, as btrfs and XFS do for small folders.
TEST(ExtractionOrder, TheFolderListsTheFilesAsInTurn) {
    TempDir temporary;
    std::error_code code;
    fs::path dir = temporary.path();
    const fs::path shared_memory = fs::path("/dev/shm") / temporary.path().filename();
    if (fs::create_directory(shared_memory, code) && !code) dir = shared_memory;
    struct Remove {
        fs::path at;
        ~Remove() {
            std::error_code ignored;
            fs::remove_all(at, ignored);
        }
    } remove{dir == shared_memory ? shared_memory : fs::path()};
    std::vector<Item> items;
    for (const char* name : {"options", "theatre", "warehouses", "mapResource", "a", "b"}) {
        items.push_back({name, name});
    }
    items.push_back({"mission", big});
    for (const char* name : {"c", "d", "e"}) items.push_back({name, name});
    const fs::path archive = dir / "x.miz";
    write_items(archive, items, dir / "staging");
    const auto listed = [](const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    };

    for (int round = 0; round < 20; ++round) {
        const fs::path in_turn = dir / ("in-turn-" + std::to_string(round));
        const fs::path folder = dir / ("work-" + std::to_string(round));
        fs::create_directories(in_turn);
        fs::create_directories(folder);
        for (const Item& item : items) write_file(in_turn / item.name, item.data);
        extract_archive(archive, folder, PlatformRules::posix_rules());
        ASSERT_EQ(listed(folder), listed(in_turn)) << "round " << round;
    }
}

}  // namespace
}  // namespace quenwick::test
