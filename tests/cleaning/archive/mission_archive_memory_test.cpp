// One archive's cleaning when memory runs out. A program of its own: the global operator new
// it replaces (budgeted_new.cpp) serves no other test.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <string>
#include <system_error>

#include "cleaning/archive/mission_archive.hpp"
#include "platform/folders.hpp"
#include "support/archive_fixture.hpp"
#include "support/child_process.hpp"
#include "support/memory_limit.hpp"
#include "zip/crc32.hpp"
#include "zip/zip_fixtures.hpp"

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
using testing::StartsWith;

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

// A mission whose header declares far more than its data holds (a damaged size, within what its
// compressed size could give) is refused as damaged, without taking memory for the size it
// declares: its room is mapped in before it is decoded.
TEST_F(ArchiveTest, AMissionDeclaringFarMoreThanItHoldsTakesNoMemoryForIt) {
    if (!fs::exists("/proc/self/status")) GTEST_SKIP() << "no /proc/self/status to measure with";
    const std::string data = random_letters(300 * 1024, 3);
    const std::uint64_t declared = std::uint64_t{300} << 20;
    zip::FileHeader header;
    header.method = zip::method_store;
    header.reader_version = 20;
    header.uncompressed_size = declared;
    header.crc32 = zip::crc32(0, data.data(), data.size());
    header.name = header.raw_name = "mission";
    write_file(archive(), test::single_entry_archive(header, data));
    const std::string original = read_file(archive());
    const fs::path where = archive();
    // The memory the cleaning took at its peak, beyond what the process held before it.
    const auto kib = [](std::string_view key) {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with(key)) return std::stoull(line.substr(key.size()));
        }
        return 0ull;
    };
    const std::string said = in_child([&] {
        const unsigned long long before = kib("VmRSS:");
        const std::string status = process_mission(where, vpc);
        return std::to_string((kib("VmHWM:") - before) / 1024) + " " + status;
    });
    const std::size_t space = said.find(' ');
    const std::uint64_t peak_mib = std::stoull(said.substr(0, space));
    const std::string status = said.substr(space + 1);
    std::cout << "[   INFO   ] " << peak_mib << " MiB at the peak: " << status << '\n';
    EXPECT_THAT(status, StartsWith("Error: entry 'mission' of 'x.miz' has the wrong size"));
    EXPECT_LT(peak_mib, (declared >> 20) / 2);
    EXPECT_EQ(read_file(archive()), original);
    expect_no_leftovers();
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
