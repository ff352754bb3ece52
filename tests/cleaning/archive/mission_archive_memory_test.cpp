// One archive's cleaning when memory runs out. A program of its own: the global operator new
// it replaces (budgeted_new.cpp) serves no other test.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "cleaning/archive/mission_archive.hpp"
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

}  // namespace
}  // namespace quenwick
