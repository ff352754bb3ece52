// The read-back of a rebuilt archive: an entry whose compressed bytes were copied from the
// source is checked by those bytes instead of being decoded again, and a copy that differs from
// what was decoded fails the check, as a damaged entry we compressed does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "cleaning/archive/archive_file.hpp"
#include "cleaning/archive/archive_plan.hpp"
#include "cleaning/archive/archive_rebuild.hpp"
#include "cleaning/archive/file_failure.hpp"
#include "platform/native_file.hpp"
#include "support/test_support.hpp"
#include "zip/zip_reader.hpp"
#include "zip/zip_writer.hpp"

namespace quenwick::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

std::string lines(int count, const std::string& word) {
    std::string text;
    for (int i = 0; i < count; ++i) text += word + " = " + std::to_string(i * 7919 % 1000) + "\n";
    return text;
}

// Where the entry's compressed data begins in the archive (our writer puts no extra field in the
// local header).
std::uint64_t data_offset(const fs::path& archive, const std::string& name) {
    const zip::Reader reader(archive);
    for (const zip::FileHeader& file : reader.files()) {
        if (file.name == name) return file.local_header_offset + 30 + file.raw_name.size();
    }
    throw std::runtime_error("no entry " + name);
}

std::uint64_t compressed_size(const fs::path& archive, const std::string& name) {
    const zip::Reader reader(archive);
    for (const zip::FileHeader& file : reader.files()) {
        if (file.name == name) return file.compressed_size;
    }
    throw std::runtime_error("no entry " + name);
}

// Changes one byte in the middle of the entry's compressed data. False when the file cannot be
// written (on Windows, an archive being cleaned is open to readers only).
bool damage(const fs::path& archive, const std::string& name) {
    const std::uint64_t at = data_offset(archive, name) + compressed_size(archive, name) / 2;
    std::fstream file(archive, std::ios::in | std::ios::out | std::ios::binary);
    if (!file) return false;
    file.seekg(static_cast<std::streamoff>(at));
    const char byte = static_cast<char>(file.get());
    file.seekp(static_cast<std::streamoff>(at));
    file.put(static_cast<char>(byte ^ 0x5a));
    file.close();
    return !file.fail();
}

std::string compressed_data(const fs::path& archive, const std::string& name) {
    const zip::Reader reader(archive);
    std::string data;
    for (const zip::FileHeader& file : reader.files()) {
        if (file.name == name) {
            reader.copy_compressed(file, [&](std::string_view chunk) { data.append(chunk); });
        }
    }
    return data;
}

// The new archive beside the archive, while it is still to be checked.
fs::path new_archive_beside(const fs::path& archive) {
    for (const auto& entry : fs::directory_iterator(archive.parent_path())) {
        if (entry.path() != archive) return entry.path();
    }
    throw std::runtime_error("no new archive");
}

// The archive open and read as a cleaning reads it: its plan, and every entry decoded and checked.
struct ReadArchive {
    explicit ReadArchive(const fs::path& archive)
        : file(archive),
          reader(file, "a.miz"),
          plan(plan_archive(reader.files(), archive, PlatformRules::native())),
          entries(read_entries(reader, plan)) {}
    RebuildInput input(std::string& mission) { return {&reader, &file, &plan, &entries, &mission}; }
    ArchiveFile file;
    const zip::Reader reader;
    ArchivePlan plan;
    std::vector<ReadEntry> entries;
};

enum class Fault { none, new_copied_entry, new_compressed_entry, source_after_extraction };

struct Case {
    const char* title;
    Fault fault;
    const char* message = "";  // what the failure says
};

class ArchiveReadBack : public ::testing::TestWithParam<Case> {};

// An archive of a mission and a script, read; the mission is edited, the script left as it was,
// so its compressed bytes are copied into the rebuilt archive.
TEST_P(ArchiveReadBack, CopiedEntriesAreCheckedByTheirCompressedBytes) {
    const Fault fault = GetParam().fault;
    TempDir dir;
    const fs::path folder = dir / "missions";
    const fs::path staging = dir / "staging";
    fs::create_directories(folder);
    fs::create_directories(staging);
    const fs::path archive = folder / "a.miz";
    write_file(staging / "mission", lines(20000, "mission"));
    write_file(staging / "script.lua", lines(40000, "local value"));
    {
        zip::Writer writer(archive);
        writer.add({"mission", staging / "mission", 1700000000, 0100644});
        writer.add({"script.lua", staging / "script.lua", 1700000000, 0100644});
        writer.finish();
    }

    const PlatformRules rules = PlatformRules::native();
    ReadArchive read(archive);
    // The script's compressed bytes are copied as they stand.
    ASSERT_EQ(read.entries[1].data, EntryData::copied);
    ASSERT_TRUE(read.reader.proven_compressed_crc32(read.reader.files()[1]).has_value());
    // The edited mission is held in memory, as the edit leaves it, and read back into that memory.
    std::string edited = lines(20000, "edited");
    if (fault == Fault::source_after_extraction && !damage(archive, "script.lua")) {
        GTEST_SKIP() << "the archive cannot be written while it is open for cleaning";
    }
    const std::string source = read_file(archive);
    const std::string script_data = compressed_data(archive, "script.lua");

    const auto damage_new_archive = [&] {
        if (fault == Fault::new_copied_entry) damage(new_archive_beside(archive), "script.lua");
        if (fault == Fault::new_compressed_entry) damage(new_archive_beside(archive), "mission");
    };
    const auto rebuild = [&] {
        rebuild_archive(archive, rules, read.file.identity(), read.input(edited),
                        damage_new_archive);
    };
    if (fault == Fault::none) {
        rebuild();
        EXPECT_TRUE(compressed_data(archive, "script.lua") == script_data);
        const zip::Reader rebuilt(archive);
        std::string mission;
        rebuilt.extract(rebuilt.files()[0], [&](std::string_view chunk) { mission.append(chunk); });
        EXPECT_EQ(mission, lines(20000, "edited"));
    } else {
        try {
            rebuild();
            FAIL() << "the rebuild passed its check";
        } catch (const FileFailure& e) {
            EXPECT_THAT(e.what(), HasSubstr("does not read back"));
            EXPECT_THAT(e.what(), HasSubstr(GetParam().message));
        }
        // The archive is as it was before the rebuild, and nothing is left beside it.
        EXPECT_TRUE(read_file(archive) == source);
        std::vector<fs::path> left;
        for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path());
        EXPECT_EQ(left, std::vector<fs::path>{archive});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ArchiveReadBack,
    ::testing::Values(Case{"sound", Fault::none},
                      Case{"copied_bytes_changed", Fault::new_copied_entry,
                           "entry 'script.lua' does not hold the data copied from the archive"},
                      Case{"compressed_bytes_changed", Fault::new_compressed_entry,
                           "entry 'mission'"},
                      Case{"source_changed_after_extraction", Fault::source_after_extraction,
                           "entry 'script.lua' does not hold the data copied from the archive"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.title); });

// A stored entry's bytes are read again from the archive as they are compressed; should they have
// changed since they were checked, the rebuild fails and the archive stays as it was.
struct StoredCase {
    const char* title;
    bool incompressible;  // copied into stored blocks as it is written, or compressed in memory
    bool changed;         // the entry's bytes in the archive after they were checked
};

class StoredEntry : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredEntry, IsReadAgainFromTheArchiveAndCheckedByItsCrc) {
    if (!have_tool("python3")) GTEST_SKIP() << "python3 is not installed";
    const StoredCase& c = GetParam();
    TempDir dir;
    const fs::path folder = dir / "missions";
    fs::create_directories(folder);
    const fs::path archive = folder / "a.miz";
    std::string sound;
    for (std::uint32_t x = 7; sound.size() < 400000;) {
        x = x * 1103515245 + 12345;
        sound += c.incompressible ? static_cast<char>(x >> 24) : "tone = 440\n"[sound.size() % 11];
    }
    write_file(dir / "sound.ogg", sound);
    write_file(dir / "mission", lines(2000, "mission"));
    const CommandResult made =
        run_command("cd " + shell_quote(dir.path().string()) +
                    " && python3 -c 'import zipfile\n"
                    "with zipfile.ZipFile(\"missions/a.miz\", \"w\", zipfile.ZIP_DEFLATED) as z:\n"
                    "    z.write(\"mission\")\n"
                    "    z.write(\"sound.ogg\", compress_type=zipfile.ZIP_STORED)'");
    ASSERT_EQ(made.exit_code, 0) << made.output;

    const PlatformRules rules = PlatformRules::native();
    ReadArchive read(archive);
    ASSERT_EQ(read.entries[1].data, EntryData::stored);
    std::string mission = lines(2000, "edited");
    if (c.changed && !damage(archive, "sound.ogg")) {
        GTEST_SKIP() << "the archive cannot be written while it is open for cleaning";
    }
    const std::string before = read_file(archive);
    const auto rebuild = [&] {
        rebuild_archive(archive, rules, read.file.identity(), read.input(mission));
    };
    if (!c.changed) {
        rebuild();
        const zip::Reader rebuilt(archive);
        ASSERT_EQ(rebuilt.files().size(), 2u);
        std::string data;
        rebuilt.extract(rebuilt.files()[1], [&](std::string_view chunk) { data.append(chunk); });
        EXPECT_EQ(rebuilt.files()[1].name, "sound.ogg");
        EXPECT_EQ(rebuilt.files()[1].method, zip::method_deflate);
        EXPECT_TRUE(data == sound);
        return;
    }
    try {
        rebuild();
        FAIL() << "the rebuild took the changed bytes";
    } catch (const FileFailure& e) {
        EXPECT_THAT(e.what(), HasSubstr("cannot add entry 'sound.ogg'"));
        EXPECT_THAT(e.what(), HasSubstr("no longer has its CRC-32"));
    }
    EXPECT_TRUE(read_file(archive) == before);
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path());
    EXPECT_EQ(left, std::vector<fs::path>{archive});
}

INSTANTIATE_TEST_SUITE_P(Cases, StoredEntry,
                         ::testing::Values(StoredCase{"text", false, false},
                                           StoredCase{"text_changed", false, true},
                                           StoredCase{"noise", true, false},
                                           StoredCase{"noise_changed", true, true}),
                         [](const auto& info) { return std::string(info.param.title); });

}  // namespace
}  // namespace quenwick::test
