// One archive's cleaning when memory runs out. A program of its own: the global operator new
// it replaces (budgeted_new.cpp) serves no other test.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <system_error>

#include "cleaning/archive/mission_archive.hpp"
#include "platform/folders.hpp"
#include "support/archive_fixture.hpp"
#include "support/child_process.hpp"
#include "support/memory_limit.hpp"

namespace quenwick {
namespace {

namespace fs = std::filesystem;

using cleaning_test::ArchiveTest;
using cleaning_test::Entries;
using cleaning_test::mission_text;
using cleaning_test::random_letters;
using cleaning_test::sorted;
using cleaning_test::usual_entries;
using cleaning_test::vpc;
using cleaning_test::with;
using cleaning_test::without_vpc;
using cleaning_test::write_archive;
using test::in_child;
using test::limit_memory;
using test::read_file;
using test::write_file;

// Memory runs out at several points of a run: the process lives on, says so, and loses and
// leaves nothing. Under AddressSanitizer, which reserves terabytes of address space, the limit
// is a budget of bytes that operator new hands out (budgeted_new.cpp); elsewhere it is
// an address-space limit.
TEST_F(ArchiveTest, MemoryRunningOutAnywhereLosesNothing) {
    Entries entries = usual_entries(mission_text);
    entries.push_back({"big", random_letters(8 * 1024 * 1024, 11)});
    write_archive(archive(), entries, staging());
    const std::string original = read_file(archive());
    const Entries cleaned = sorted(with(entries, "mission", without_vpc()));
    const fs::path where = archive();
    bool said_so = false;
    for (const std::size_t kilobytes : {64, 1024, 6144, 12288, 24576, 49152, 98304}) {
        SCOPED_TRACE(std::to_string(kilobytes) + " kB to spare");
        write_file(archive(), original);
        fs::remove(backup());
        const std::string status = in_child([&] {
            limit_memory(kilobytes * 1024);
            return process_mission(where, vpc);
        });
        std::cout << "[   INFO   ] " << kilobytes << " kB to spare: " << status << '\n';
        expect_original_survives(status, original, "", cleaned);
        said_so = said_so ||
                  status.starts_with("Error: not enough memory to clean 'x.miz' (needs about ");
    }
    EXPECT_TRUE(said_so);
}

// A folder listed when memory runs out part of the way: the listing says so, and the process
// lives on (a listing that cannot pass the failure on would end it).
TEST(FolderListingMemory, RunningOutWhileListingIsAnError) {
    test::TempDir dir;
    for (int i = 0; i < 200; ++i) write_file(dir / (std::string(120, 'a') + std::to_string(i)), "");
    for (const std::size_t bytes : {0, 256, 4096, 32768}) {
        SCOPED_TRACE(std::to_string(bytes) + " bytes to spare");
        const fs::path folder = dir.path();
        // Short answers, which std::string holds without allocating.
        const std::string said = in_child([&] {
            limit_memory(bytes);
            std::error_code error;
            const std::size_t count = list_folder(folder, error).size();
            if (error == std::errc::not_enough_memory) return std::string("no memory");
            return std::string(!error && count == 200 ? "all listed" : "wrong");
        });
        EXPECT_TRUE(said == "all listed" || said == "no memory") << said;
    }
}

}  // namespace
}  // namespace quenwick
