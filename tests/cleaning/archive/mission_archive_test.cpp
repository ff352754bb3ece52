#include "cleaning/archive/mission_archive.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cleaning/archive/archive_lock.hpp"
#include "cleaning/archive/backup_copy.hpp"
#include "cleaning/archive/file_failure.hpp"
#include "cleaning/archive/first_original.hpp"
#include "platform/named_lock.hpp"
#include "platform/platform_rules.hpp"
#include "platform/user_files.hpp"
#include "platform/utf8_path.hpp"
#include "support/archive_fixture.hpp"
#include "support/test_support.hpp"
#include "zip/dos_time.hpp"
#include "zip/zip_fixtures.hpp"
#include "zip/zip_format.hpp"
#include "zip/zip_reader.hpp"
#include "zip/zip_writer.hpp"

#ifndef _WIN32
#include "support/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace quenwick {
namespace {

namespace fs = std::filesystem;
using cleaning_test::absent_mod;
using cleaning_test::ArchiveTest;
using cleaning_test::dictionary;
using cleaning_test::Entries;
using cleaning_test::entries_of;
using cleaning_test::Entry;
using cleaning_test::mission_text;
using cleaning_test::no_block_text;
using cleaning_test::picture;
using cleaning_test::radical;
using cleaning_test::radical_edit;
using cleaning_test::random_letters;
using cleaning_test::sorted;
using cleaning_test::usual_entries;
using cleaning_test::vpc;
using cleaning_test::vpc_removed;
using cleaning_test::with;
using cleaning_test::with_crlf;
using cleaning_test::without_vpc;
using cleaning_test::write_archive;
using test::have_tool;
using test::read_file;
using test::run_command;
using test::shell_quote;
using test::TempDir;
using test::write_file;
using testing::HasSubstr;
using testing::StartsWith;

void replace_all(std::string& bytes, std::string_view from, std::string_view to) {
    for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at)) {
        bytes.replace(at, from.size(), to);
        at += to.size();
    }
}

void shell(const std::string& command) {
    const auto result = run_command(command);
    if (result.exit_code != 0) throw std::runtime_error(command + ": " + result.output);
}

// A Python zipfile script: body writes into z; sys.argv[2] is the staging folder.
std::string python_zip(const fs::path& archive, const std::string& body,
                       const fs::path& staging = {}) {
    return "python3 -c " +
           shell_quote(
               "import sys, zipfile, warnings\nwarnings.simplefilter('ignore')\n"
               "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n" +
               body) +
           " " + shell_quote(archive.string()) + " " + shell_quote(staging.string());
}

// The entries in the order of a top-down walk: in each folder its files come before everything
// in its subfolders, and the entries of each subfolder stand together.
void expect_walk_order(const std::vector<std::string>& names) {
    const auto folder_of = [](const std::string& name) {
        const std::size_t slash = name.rfind('/');
        return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    };
    const auto common_folder = [](const std::string& a, const std::string& b) {
        std::size_t end = 0;
        for (std::size_t i = 0; i < a.size() && i < b.size() && a[i] == b[i]; ++i) {
            if (a[i] == '/') end = i + 1;
        }
        return a.substr(0, end);
    };
    for (std::size_t i = 0; i < names.size(); ++i) {
        for (std::size_t j = i + 1; j < names.size(); ++j) {
            const std::string earlier = folder_of(names[i]);
            const std::string later = folder_of(names[j]);
            EXPECT_FALSE(later.size() < earlier.size() && earlier.starts_with(later))
                << names[j] << " of a parent folder comes after " << names[i];
            const std::string common = common_folder(earlier, later);
            for (std::size_t k = i + 1; k < j && !common.empty(); ++k) {
                EXPECT_TRUE(names[k].starts_with(common))
                    << names[k] << " stands among the entries of " << common;
            }
        }
    }
}

// The fields that a rebuilt archive's entries carry, whatever the archive was before.
void expect_rebuilt_fields(const fs::path& archive, const PlatformRules& rules) {
    zip::Reader reader(archive);
    std::vector<std::string> names;
    for (const zip::FileHeader& file : reader.files()) {
        SCOPED_TRACE(file.name);
        names.push_back(file.name);
        const bool ascii = std::all_of(file.name.begin(), file.name.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        EXPECT_FALSE(file.is_directory());
        EXPECT_EQ(file.method, zip::method_deflate);
        EXPECT_EQ(file.reader_version, 20);
        EXPECT_EQ(file.creator_version, (rules.zip_host << 8) | 20);
        EXPECT_EQ(file.flags, ascii ? 0 : zip::flag_utf8);
        EXPECT_EQ(file.internal_attrs, 0);
        EXPECT_EQ(file.external_attrs & 0xFFFFu, 0u);
#ifndef _WIN32
        EXPECT_EQ((file.external_attrs >> 16) & S_IFMT, static_cast<unsigned>(S_IFREG));
#endif
        EXPECT_TRUE(file.extra.empty());
        EXPECT_TRUE(file.comment.empty());
    }
    expect_walk_order(names);
}

// ---- the table of archives -------------------------------------------------------------------

struct ArchiveCase {
    std::string label;
    std::string peer;  // a tool the fixture needs, or empty
    std::function<void(const fs::path& archive, const fs::path& staging)> make;
    TargetMods target_mods;
    bool windows = false;
    std::string status;              // the exact status, or its start for errors
    std::optional<Entries> rebuilt;  // the entries after a rebuild; empty: archive untouched
};

void PrintTo(const ArchiveCase& c, std::ostream* os) { *os << c.label; }

class ArchiveFixture : public ArchiveTest, public testing::WithParamInterface<ArchiveCase> {};

// Buffers that earlier cleanings of a run gave back, holding their bytes: larger than any of the
// table's archives and missions, so that a cleaning that used what it did not write would show it.
void give_back_used_buffers(KeptBuffers& buffers) {
    for (int i = 0; i < 2; ++i) buffers.give_back(std::string(1 << 20, static_cast<char>('Q' + i)));
}

// Each archive is cleaned three ways, to the same end: read whole into memory, into buffers
// that an earlier cleaning of the run used; and read through the open file, as an archive too
// large to hold is.
TEST_P(ArchiveFixture, GivesTheStatusArchiveAndBackup) {
    const ArchiveCase& c = GetParam();
    if (!c.peer.empty() && !have_tool(c.peer)) GTEST_SKIP() << c.peer << " is not installed";
    c.make(archive(), staging());
    const std::string original = read_file(archive());
    const PlatformRules rules =
        c.windows ? PlatformRules::windows_rules() : PlatformRules::posix_rules();

    for (const std::string way : {"read whole", "read whole into used buffers", "read as needed"}) {
        SCOPED_TRACE(way);
        write_file(archive(), original);
        fs::remove(backup());
        fs::remove(this->original());
        KeptBuffers buffers;
        CleaningOptions options;
        if (way == "read whole into used buffers") {
            give_back_used_buffers(buffers);
            options.buffers = &buffers;
        } else if (way == "read as needed") {
            options.largest_read_whole = 0;
        }

        const std::string status =
            clean_mission_archive(archive(), c.target_mods, rules, options).status;

        if (c.status.starts_with("Error: ")) {
            EXPECT_THAT(status, StartsWith(c.status));
        } else {
            EXPECT_EQ(status, c.status);
        }
        EXPECT_EQ(read_file(backup()), original);
        if (c.rebuilt) {
            EXPECT_EQ(sorted(entries_of(archive())), sorted(*c.rebuilt));
            expect_rebuilt_fields(archive(), rules);
            if (have_tool("unzip")) {
                const auto check = run_command("unzip -tq " + shell_quote(archive().string()));
                EXPECT_EQ(check.exit_code, 0) << check.output;
            }
        } else {
            EXPECT_EQ(read_file(archive()), original);
        }
        expect_no_leftovers();
    }
}

const auto own_writer = [](Entries entries) {
    return [entries](const fs::path& archive, const fs::path& staging) {
        write_archive(archive, entries, staging);
    };
};

// Info-ZIP with folder entries, bzip2 and CR LF line ends in `mission`.
void info_zip_archive(const fs::path& archive, const fs::path& staging) {
    fs::create_directories(staging / "l10n" / "DEFAULT");
    write_file(staging / "mission", with_crlf(mission_text));
    write_file(staging / "l10n" / "DEFAULT" / "dictionary", dictionary);
    shell("cd " + shell_quote(staging.string()) + " && zip -q -r -Z bzip2 " +
          shell_quote(archive.string()) + " mission l10n");
}

void seven_zip_lzma_archive(const fs::path& archive, const fs::path& staging) {
    write_file(staging / "mission", mission_text);
    write_file(staging / "options", "options = {}\n");
    shell("cd " + shell_quote(staging.string()) + " && 7z a -bd -tzip -mm=LZMA " +
          shell_quote(archive.string()) + " mission options >/dev/null");
}

// Names that try to leave the archive's root, and a name given twice.
void hostile_names_archive(const fs::path& archive, const fs::path&) {
    shell(python_zip(archive, "    z.writestr('mission', " + std::string("'''") + mission_text +
                                  "''')\n"
                                  "    z.writestr('../evil', 'evil')\n"
                                  "    z.writestr('/abs/olute', 'absolute')\n"
                                  "    z.writestr('C:/drive', 'drive')\n"
                                  "    z.writestr('sub/./../up', 'up')\n"
                                  "    z.writestr('dup', 'first')\n"
                                  "    z.writestr('dup', 'second')\n"));
}

// Names that Windows forbids or changes.
void windows_names_archive(const fs::path& archive, const fs::path&) {
    shell(python_zip(archive, "    z.writestr('mission', " + std::string("'''") + mission_text +
                                  "''')\n"
                                  "    z.writestr('data\\\\x.txt', 'x')\n"
                                  "    z.writestr('bad:name?.txt', 'bad')\n"
                                  "    z.writestr('trail. ', 'trail')\n"));
}

// A name in code page 437 (0x84 is "a" with diaeresis) without the UTF-8 flag.
void cp437_name_archive(const fs::path& archive, const fs::path& staging) {
    write_archive(archive, {{"mission", mission_text}, {"Xrger.txt", "text"}}, staging);
    std::string bytes = read_file(archive);
    replace_all(bytes, "Xrger.txt", "\x84rger.txt");
    write_file(archive, bytes);
}

// The same name written in UTF-8, as macOS writes it, without the flag.
void unflagged_utf8_name_archive(const fs::path& archive, const fs::path& staging) {
    write_archive(archive, {{"mission", mission_text}, {"XXrger.txt", "text"}}, staging);
    std::string bytes = read_file(archive);
    replace_all(bytes, "XXrger.txt", "\xC3\xA4rger.txt");
    write_file(archive, bytes);
}

void encrypted_archive(const fs::path& archive, const fs::path& staging) {
    write_file(staging / "mission", mission_text);
    shell("cd " + shell_quote(staging.string()) + " && zip -q -P secret " +
          shell_quote(archive.string()) + " mission");
}

// The deflated data of `mission` with one byte changed.
void damaged_archive(const fs::path& archive, const fs::path& staging) {
    write_archive(archive, {{"options", "options"}, {"mission", mission_text}}, staging);
    std::uint64_t offset = 0;
    {
        zip::Reader reader(archive);
        offset = reader.files().at(1).local_header_offset;
    }
    std::string bytes = read_file(archive);
    const auto u16 = [&](std::uint64_t at) {
        return static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at])) |
               static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
    };
    const std::uint64_t data = offset + zip::local_record::length +
                               u16(offset + zip::local_record::name_length) +
                               u16(offset + zip::local_record::extra_length);
    bytes[data + 3] = static_cast<char>(bytes[data + 3] ^ 0x55);
    write_file(archive, bytes);
}

// Forty entries whose records all point at one stored `mission`: a small file that declares
// forty times its data.
void overlapping_archive(const fs::path& archive, const fs::path&) {
    std::vector<std::string> names = {"mission"};
    for (int i = 1; i < 40; ++i) names.push_back("copy" + std::to_string(i));
    write_file(archive, test::shared_stream_archive(mission_text, names,
                                                    std::vector<std::uint64_t>(names.size(), 0)));
}

void bytes_archive(const std::string& bytes, const fs::path& archive, const fs::path&) {
    write_file(archive, bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Archives, ArchiveFixture,
    testing::Values(
        ArchiveCase{"targeted_found", "", own_writer(usual_entries(mission_text)), vpc, false,
                    vpc_removed, with(usual_entries(mission_text), "mission", without_vpc())},
        ArchiveCase{"targeted_both_names_windows_rules", "",
                    own_writer(usual_entries(mission_text)),
                    std::vector<std::string>{" VPC_Objects ", "Civil"}, true,
                    vpc_removed + " | Mod 'Civil': NOT FOUND",
                    with(usual_entries(mission_text), "mission", with_crlf(without_vpc()))},
        ArchiveCase{"targeted_not_found_leaves_archive", "",
                    own_writer(usual_entries(mission_text)), absent_mod, false,
                    "None of the specified mods were found.", std::nullopt},
        ArchiveCase{"radical", "", own_writer(usual_entries(mission_text)), radical_edit, false,
                    "All mods removed.", with(usual_entries(mission_text), "mission", radical())},
        ArchiveCase{"radical_without_block_still_rebuilds", "",
                    own_writer({{"mission", no_block_text}}), radical_edit, true,
                    "All mods removed.", Entries{{"mission", with_crlf(no_block_text)}}},
        ArchiveCase{"byte_order_mark_and_cr_lf_kept_and_translated", "",
                    own_writer({{"mission", "\xEF\xBB\xBF" + with_crlf(mission_text)}}), vpc, false,
                    vpc_removed, Entries{{"mission", "\xEF\xBB\xBF" + without_vpc()}}},
        ArchiveCase{"info_zip_folders_bzip2_cr_lf", "zip", info_zip_archive, vpc, false,
                    vpc_removed,
                    Entries{{"mission", without_vpc()}, {"l10n/DEFAULT/dictionary", dictionary}}},
        ArchiveCase{"seven_zip_lzma", "7z", seven_zip_lzma_archive, vpc, false, vpc_removed,
                    Entries{{"mission", without_vpc()}, {"options", "options = {}\n"}}},
        ArchiveCase{"hostile_names_stay_inside", "python3", hostile_names_archive, vpc, false,
                    vpc_removed,
                    Entries{{"mission", without_vpc()},
                            {"evil", "evil"},
                            {"abs/olute", "absolute"},
                            {"drive", "drive"},
                            {"sub/up", "up"},
                            {"dup", "second"}}},
        ArchiveCase{"windows_names", "python3", windows_names_archive, vpc, true, vpc_removed,
                    Entries{{"mission", with_crlf(without_vpc())},
                            {"data/x.txt", "x"},
                            {"bad_name_.txt", "bad"},
                            {"trail", "trail"}}},
        ArchiveCase{"cp437_name_stored_again_as_utf8", "", cp437_name_archive, vpc, false,
                    vpc_removed, Entries{{"mission", without_vpc()}, {"\xC3\xA4rger.txt", "text"}}},
        ArchiveCase{"unflagged_utf8_name_stored_again_as_utf8", "", unflagged_utf8_name_archive,
                    vpc, false, vpc_removed,
                    Entries{{"mission", without_vpc()}, {"\xC3\xA4rger.txt", "text"}}},
        ArchiveCase{"no_mission", "", own_writer({{"sub/mission", mission_text}, {"a", "b"}}), vpc,
                    false, "Error: 'mission' file not found in archive.", std::nullopt},
        ArchiveCase{"mission_not_utf8", "",
                    own_writer({{"mission", "[\"requiredModules\"] = {\"M\xE4rz\"},"}}),
                    radical_edit, false, "Error: ", std::nullopt},
        ArchiveCase{"not_a_zip", "", std::bind_front(bytes_archive, "this is not a ZIP archive"),
                    vpc, false, "Error: ", std::nullopt},
        ArchiveCase{"empty_file", "", std::bind_front(bytes_archive, ""), vpc, false,
                    "Error: ", std::nullopt},
        ArchiveCase{"truncated", "",
                    [](const fs::path& archive, const fs::path& staging) {
                        write_archive(archive, usual_entries(mission_text), staging);
                        const std::string bytes = read_file(archive);
                        write_file(archive, bytes.substr(0, bytes.size() - 30));
                    },
                    vpc, false, "Error: ", std::nullopt},
        ArchiveCase{"encrypted_entry", "zip", encrypted_archive, vpc, false,
                    "Error: ", std::nullopt},
        ArchiveCase{"damaged_entry", "", damaged_archive, vpc, false, "Error: ", std::nullopt},
        ArchiveCase{"entries_sharing_one_stream", "", overlapping_archive, vpc, false,
                    "Error: 'x.miz' is a damaged ZIP archive: entries 'mission' and 'copy1' "
                    "overlap",
                    std::nullopt},
        ArchiveCase{"root_folder_entry_passed_over", "python3",
                    [](const fs::path& archive, const fs::path&) {
                        shell(python_zip(archive,
                                         "    z.writestr('./', '')\n"
                                         "    z.writestr('mission', '''" +
                                             mission_text + "''')\n"));
                    },
                    vpc, false, vpc_removed, Entries{{"mission", without_vpc()}}},
        ArchiveCase{"name_without_component", "python3",
                    [](const fs::path& archive, const fs::path&) {
                        shell(python_zip(archive,
                                         "    z.writestr('mission', 'x')\n"
                                         "    z.writestr('../', '')\n"));
                    },
                    vpc, false, "Error: ", std::nullopt}),
    [](const testing::TestParamInfo<ArchiveCase>& info) { return info.param.label; });

// ---- failures around the archive ----------------------------------------------------------------

TEST_F(ArchiveTest, AFolderNamedLikeAnArchiveIsAnError) {
    fs::create_directory(archive());
    const std::string status = process_mission(archive(), vpc);
    EXPECT_EQ(status, "Error: cannot copy '" + archive().string() + "' to '" + backup().string() +
                          "': " + make_error_code(std::errc::is_a_directory).message());
    EXPECT_FALSE(fs::exists(backup()));
    expect_no_leftovers();
}

// The backup is named while the archive is read; its failure is the one reported, even when
// reading the archive fails too, and nothing is replaced.
TEST_F(ArchiveTest, ABackupThatCannotBeWrittenIsTheFailureReported) {
    write_archive(staging() / "good.miz", usual_entries(mission_text), staging());
    write_archive(staging() / "no-mission.miz", {{"options", "options = {}"}}, staging());
    const std::vector<std::pair<std::string, std::string>> archives = {
        {"a good archive", read_file(staging() / "good.miz")},
        {"no mission", read_file(staging() / "no-mission.miz")},
        {"not a ZIP", std::string(5000, 'x')},
    };
    for (const auto& [label, bytes] : archives) {
        SCOPED_TRACE(label);
        write_file(archive(), bytes);
        fs::remove_all(backup());
        fs::create_directory(backup());
        write_file(backup() / "keep", "keep");

        EXPECT_THAT(process_mission(archive(), vpc), StartsWith("Error: cannot copy"));
        EXPECT_EQ(read_file(archive()), bytes);
        EXPECT_EQ(read_file(backup() / "keep"), "keep");
        expect_no_leftovers();
    }
}

TEST_F(ArchiveTest, AMissingArchiveIsAnError) {
    EXPECT_THAT(process_mission(archive(), vpc), StartsWith("Error: cannot copy"));
    EXPECT_FALSE(fs::exists(backup()));
    expect_no_leftovers();
}

// The entries are held in memory: a cleaning, a dry one too, has no use for the folder for
// temporary files.
TEST_F(ArchiveTest, NoFolderForTemporaryFilesIsNoConcern) {
    const Entries entries = usual_entries(mission_text);
    write_archive(archive(), entries, staging());
    const std::string original = read_file(archive());
    use_temporary_folder(dir_ / "tmp" / "absent");

    // The platform's rules but for the line ends, so that the mission compares as written here.
    PlatformRules rules = PlatformRules::native();
    rules.line_end = "\n";
    const MissionOutcome dry = clean_mission_archive(archive(), vpc, rules, {.dry_run = true});
    EXPECT_EQ(dry.status, vpc_removed);
    EXPECT_TRUE(dry.rebuilt);
    EXPECT_EQ(read_file(archive()), original);
    EXPECT_FALSE(fs::exists(backup()));

    EXPECT_EQ(process_mission(archive(), vpc, rules), vpc_removed);
    EXPECT_EQ(sorted(entries_of(archive())), sorted(with(entries, "mission", without_vpc())));
    EXPECT_EQ(read_file(backup()), original);
    expect_no_leftovers();
}

// 200 entries of one byte each that declare 4 GB apiece: the first of them fails its check, and
// nothing is replaced.
TEST_F(ArchiveTest, AnArchiveDeclaringMoreThanItHoldsIsAnError) {
    Entries entries = {{"mission", mission_text}};
    for (int i = 0; i < 200; ++i) entries.push_back({"part" + std::to_string(i), "x"});
    write_archive(archive(), entries, staging());
    std::string bytes = read_file(archive());
    const auto declare_4_gb = [&](std::string_view signature, std::size_t size_field) {
        for (std::size_t at = bytes.find(signature); at != std::string::npos;
             at = bytes.find(signature, at + 4)) {
            const bool central = signature[2] == 1;
            const std::size_t name_length =
                static_cast<unsigned char>(bytes[at + (central ? zip::central_record::name_length
                                                               : zip::local_record::name_length)]);
            const std::size_t name =
                at + (central ? zip::central_record::length : zip::local_record::length);
            if (name_length > 1 && bytes.compare(name, 4, "part") == 0) {
                bytes.replace(at + size_field, 4, "\xF0\xFF\xFF\xFF");
            }
        }
    };
    declare_4_gb(std::string_view("PK\x03\x04", 4), zip::local_record::uncompressed_size);
    declare_4_gb(std::string_view("PK\x01\x02", 4), zip::central_record::uncompressed_size);
    write_file(archive(), bytes);

    EXPECT_THAT(process_mission(archive(), vpc), StartsWith("Error: "));
    EXPECT_THAT(process_mission(archive(), vpc), HasSubstr("'part0'"));
    EXPECT_EQ(read_file(archive()), bytes);
    EXPECT_EQ(read_file(backup()), bytes);
    expect_no_leftovers();
}

// The temporary files beside an archive stay within the name limit however long its name.
TEST_F(ArchiveTest, ANameOf240BytesIsCleaned) {
    for (const std::string& stem : {std::string(236, 'a'), [] {
                                        std::string e;
                                        for (int i = 0; i < 118; ++i) e += "\xC3\xA9";
                                        return e;
                                    }()}) {
        const fs::path long_archive = dir_.path() / path_from_utf8(stem + ".miz");
        write_archive(long_archive, usual_entries(mission_text), staging());
        const std::string original = read_file(long_archive);
        EXPECT_EQ(process_mission(long_archive, vpc, PlatformRules::posix_rules()), vpc_removed);
        EXPECT_EQ(read_file(backup_path(long_archive)), original);
        EXPECT_EQ(sorted(entries_of(long_archive)),
                  sorted(with(usual_entries(mission_text), "mission", without_vpc())));
        fs::remove(long_archive);
        fs::remove(backup_path(long_archive));
        expect_no_leftovers();
    }
}

// Memory that runs out before the archive is replaced is the archive's failure, and it is left
// as it was.
TEST_F(ArchiveTest, MemoryRunningOutBeforeTheArchiveIsReplacedLeavesItAsItWas) {
    write_archive(archive(), usual_entries(mission_text), staging());
    struct OutOfMemoryAtRebuild final : CleaningObserver {
        void step_began(CleaningStep step) override {
            if (step == CleaningStep::rebuild) throw std::bad_alloc();
        }
        void step_ended(CleaningStep) override {}
    } too_early;
    const std::string before = read_file(archive());
    const MissionOutcome failed =
        clean_mission_archive(archive(), radical_edit, PlatformRules::native(), {}, &too_early);
    EXPECT_THAT(failed.status, StartsWith("Error: not enough memory to clean 'x.miz'"));
    EXPECT_TRUE(failed.failed);
    EXPECT_FALSE(failed.rebuilt);
    EXPECT_EQ(read_file(archive()), before);
    EXPECT_EQ(read_file(backup()), before);
    expect_no_leftovers();
}

// Each archive of a run larger than the one before it, as the saves of one mission often are:
// none fits in a buffer that an earlier cleaning gave back, and the run keeps no more of them
// than one cleaning uses, rather than one more for each archive.
TEST_F(ArchiveTest, ARunOfGrowingArchivesKeepsNoMoreBuffersThanOneCleaningUses) {
    KeptBuffers buffers;
    CleaningOptions options;
    options.buffers = &buffers;
    for (std::size_t i = 1; i <= 8; ++i) {
        SCOPED_TRACE("archive " + std::to_string(i));
        Entries entries = usual_entries(mission_text);
        entries.push_back({"big", random_letters(i * 128 * 1024, i)});
        write_archive(archive(), entries, staging());
        EXPECT_EQ(clean_mission_archive(archive(), vpc, PlatformRules::native(), options).status,
                  vpc_removed);
    }
    std::size_t kept = 0;
    while (buffers.take(0).capacity() >= 4096) ++kept;
    EXPECT_LE(kept, 2u);
}

// Beside other cleanings, an archive is read whole only within what the gate lets a cleaning
// hold before its turn, since those bytes are held, uncounted, while it waits there. Whether it
// was read whole shows in the buffers the run keeps: its bytes come back among them.
struct HeldCase {
    std::string label;
    std::uint64_t held_before_turn;
    bool read_whole;
};

void PrintTo(const HeldCase& c, std::ostream* out) { *out << c.label; }

class GateShare : public ArchiveTest, public testing::WithParamInterface<HeldCase> {};

TEST_P(GateShare, DecidesWhetherTheArchiveIsReadWhole) {
    class Gate final : public CleaningGate {
    public:
        explicit Gate(std::uint64_t held) : held_(held) {}
        void wait_for_memory(const std::vector<zip::FileHeader>&) override {}
        std::uint64_t largest_held_before_turn() const override { return held_; }

    private:
        std::uint64_t held_;
    } gate(GetParam().held_before_turn);
    Entries entries = usual_entries(mission_text);
    entries.push_back({"big", random_letters(std::size_t{1} << 20, 7)});
    write_archive(archive(), entries, staging());
    const auto size = static_cast<std::size_t>(fs::file_size(archive()));
    KeptBuffers buffers;
    CleaningOptions options;
    options.buffers = &buffers;
    options.gate = &gate;
    EXPECT_EQ(clean_mission_archive(archive(), vpc, PlatformRules::native(), options).status,
              vpc_removed);
    EXPECT_EQ(buffers.take(size).capacity() >= size, GetParam().read_whole);
}

INSTANTIATE_TEST_SUITE_P(Shares, GateShare,
                         testing::Values(HeldCase{"within_the_share", std::uint64_t{1} << 30, true},
                                         HeldCase{"beyond_the_share", 64 << 10, false}),
                         [](const auto& info) { return info.param.label; });

TEST_F(ArchiveTest, RunningTwiceBacksUpTheFirstRunsResult) {
    write_archive(archive(), usual_entries(mission_text), staging());
    const std::string original = read_file(archive());

    EXPECT_EQ(process_mission(archive(), radical_edit), "All mods removed.");
    const std::string first = read_file(archive());
    EXPECT_NE(first, original);
    EXPECT_EQ(read_file(backup()), original);

    EXPECT_EQ(process_mission(archive(), radical_edit), "All mods removed.");
    EXPECT_EQ(read_file(backup()), first);
    EXPECT_EQ(sorted(entries_of(archive())), sorted(entries_of(backup())));
    expect_no_leftovers();
}

// ---- the first original ----------------------------------------------------------------------

struct RunSequence {
    std::string label;
    std::vector<TargetMods> runs;
    bool kept;  // whether an original is kept beside the backup at the end
};

void PrintTo(const RunSequence& c, std::ostream* os) { *os << c.label; }

class FirstOriginal : public ArchiveTest, public testing::WithParamInterface<RunSequence> {};

// Whatever runs follow, the archive's first bytes survive: in the backup while it still holds
// them, else in the original, which is never replaced. The backup holds the archive as each
// run found it, as ever; restoring the original (or, when none was needed, the backup) brings
// the first bytes back.
TEST_P(FirstOriginal, KeepsTheFirstBytesThroughEveryRun) {
    write_archive(archive(), usual_entries(mission_text), staging());
    const std::string first = read_file(archive());
    for (const TargetMods& mods : GetParam().runs) {
        const std::string found = read_file(archive());
        EXPECT_THAT(process_mission(archive(), mods), testing::Not(StartsWith("Error: ")));
        EXPECT_EQ(read_file(backup()), found);
        if (fs::exists(original())) {
            EXPECT_EQ(read_file(original()), first);
        } else {
            EXPECT_EQ(read_file(backup()), first);
        }
    }
    EXPECT_EQ(fs::exists(original()), GetParam().kept);
    expect_no_leftovers();
    if (GetParam().kept) {
        EXPECT_EQ(restore_original(original()), "Restored from x.miz.original");
        EXPECT_EQ(read_file(original()), first);
    } else {
        EXPECT_EQ(restore_original(original()),
                  "Error: the original " + quoted(original()) + " does not exist.");
        EXPECT_EQ(restore_backup(backup()), "Restored from x.miz.backup");
    }
    EXPECT_EQ(read_file(archive()), first);
}

const TargetMods vpc_typo = std::vector<std::string>{"vpc_objects"};

INSTANTIATE_TEST_SUITE_P(
    Sequences, FirstOriginal,
    testing::Values(
        RunSequence{"targeted then the same with a typo", {vpc, vpc_typo}, true},
        RunSequence{"radical twice", {radical_edit, radical_edit}, true},
        RunSequence{"radical three times", {radical_edit, radical_edit, radical_edit}, true},
        RunSequence{"targeted, nothing found, radical", {vpc, absent_mod, radical_edit}, true},
        RunSequence{"nothing found, then found", {absent_mod, vpc}, false},
        RunSequence{"nothing found twice", {absent_mod, absent_mod}, false},
        RunSequence{"once", {radical_edit}, false}));

// The original's name matters only when an older backup that differs must be kept under it: an
// archive whose name leaves room for ".backup" and no more is cleaned, and backed up, as long as
// nothing is to be kept; when something is, the run says so before anything is replaced.
TEST_F(ArchiveTest, ANameWithRoomForItsBackupOnlyIsCleanedUntilAnOriginalMustBeKept) {
    const fs::path archive = dir_.path() / (std::string(255 - 7 - 4, 'a') + ".miz");
    write_archive(archive, usual_entries(mission_text), staging());
    const std::string first = read_file(archive);

    EXPECT_EQ(process_mission(archive, absent_mod, PlatformRules::posix_rules()),
              "None of the specified mods were found.");
    EXPECT_EQ(process_mission(archive, vpc, PlatformRules::posix_rules()), vpc_removed);
    EXPECT_EQ(read_file(backup_path(archive)), first);
    const std::string cleaned = read_file(archive);

    EXPECT_EQ(process_mission(archive, radical_edit, PlatformRules::posix_rules()),
              "Error: cannot keep " + quoted(backup_path(archive)) + " as " +
                  quoted(original_path(archive)) +
                  ": its name would be longer than the 255 characters a file name may have, so "
                  "the older backup and the archive were left as they are");
    EXPECT_EQ(read_file(backup_path(archive)), first);
    EXPECT_EQ(read_file(archive), cleaned);
    fs::remove(archive);
    fs::remove(backup_path(archive));
    expect_no_leftovers();
}

// Something other than a file in the original's place keeps nothing: the older backup is not
// replaced, and the run says why.
TEST_F(ArchiveTest, AnOriginalThatIsAFolderKeepsTheOlderBackup) {
    write_archive(archive(), usual_entries(mission_text), staging());
    const std::string first = read_file(archive());
    EXPECT_EQ(process_mission(archive(), vpc), vpc_removed);
    const std::string cleaned = read_file(archive());
    fs::create_directory(original());

    EXPECT_EQ(process_mission(archive(), radical_edit),
              "Error: cannot keep " + quoted(backup()) + " as " + quoted(original()) + ": " +
                  quoted(original()) +
                  " is there and is not a file, so the older backup and the archive were left "
                  "as they are");
    EXPECT_EQ(read_file(backup()), first);
    EXPECT_EQ(read_file(archive()), cleaned);
    EXPECT_TRUE(fs::is_directory(original()));
    fs::remove(original());
    expect_no_leftovers();
}

// Entries the cleaning did not change keep their maker's Deflate data (here Python's at level
// 9); the edited `mission` and the stored entry are compressed anew; every entry's data is the
// original's but the edit.
TEST_F(ArchiveTest, UnchangedDeflateEntriesKeepTheirCompressedBytes) {
    if (!have_tool("python3")) GTEST_SKIP() << "python3 is not installed";
    shell("python3 -c " +
          shell_quote("import sys, zipfile\n"
                      "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED, "
                      "compresslevel=9) as z:\n"
                      "    z.writestr('mission', sys.argv[2])\n"
                      "    z.writestr('l10n/DEFAULT/script.lua', 'local x = 1\\n' * 40000)\n"
                      "    z.writestr('options', 'options = {}\\n', zipfile.ZIP_STORED)\n") +
          " " + shell_quote(archive().string()) + " " + shell_quote(mission_text));
    EXPECT_EQ(process_mission(archive(), vpc), vpc_removed);
    const zip::Reader before(backup());
    const zip::Reader after(archive());
    const auto compressed = [](const zip::Reader& reader, const std::string& name) {
        for (const zip::FileHeader& file : reader.files()) {
            if (file.name != name) continue;
            std::string data;
            reader.copy_compressed(file, [&](std::string_view chunk) { data.append(chunk); });
            return data;
        }
        return std::string("missing");
    };
    EXPECT_TRUE(compressed(before, "l10n/DEFAULT/script.lua") ==
                compressed(after, "l10n/DEFAULT/script.lua"));
    EXPECT_FALSE(compressed(before, "mission") == compressed(after, "mission"));
    EXPECT_FALSE(compressed(before, "options") == compressed(after, "options"));
    EXPECT_EQ(sorted(entries_of(archive())),
              sorted(with(entries_of(backup()), "mission", without_vpc())));
    expect_no_leftovers();
}

#ifndef _WIN32

// ---- POSIX: permissions, a full disk, a killed process ------------------------------------------

using test::Child;
using test::in_child;
using test::open_to_everyone;
using test::start_child;
using test::wait_for;

TEST_F(ArchiveTest, TheRebuiltArchiveKeepsItsPermissionBitsAndTheBackupItsTimes) {
    write_archive(archive(), usual_entries(mission_text), staging());
    ASSERT_EQ(::chmod(archive().c_str(), 0604), 0);
    const struct timespec times[2] = {{1100000000, 5000}, {1300000000, 7000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, archive().c_str(), times, 0), 0);

    EXPECT_EQ(process_mission(archive(), vpc), vpc_removed);
    struct stat info {};
    ASSERT_EQ(::stat(archive().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
    ASSERT_EQ(::stat(backup().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
    EXPECT_EQ(info.st_mtim.tv_sec, times[1].tv_sec);
    EXPECT_EQ(info.st_atim.tv_sec, times[0].tv_sec);
}

// Its time in nanoseconds since 1970 would not fit in 64 bits: a file that a wrong clock dated
// centuries ahead is an archive like any other.
TEST_F(ArchiveTest, AnArchiveDatedPastTheYear2262IsCleanedAndItsBackupKeepsItsTime) {
    write_archive(archive(), usual_entries(mission_text), staging());
    const struct timespec times[2] = {{10413792000, 0}, {10413792000, 0}};  // 2300
    ASSERT_EQ(::utimensat(AT_FDCWD, archive().c_str(), times, 0), 0);

    EXPECT_EQ(process_mission(archive(), vpc), vpc_removed);
    struct stat info {};
    ASSERT_EQ(::stat(backup().c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, times[1].tv_sec);
}

// The rebuilt archive's order is the walk of the archive's own tree (the files of a folder, then
// its subfolders, each as it first appeared), whatever the folder for temporary files would list;
// names that differ only in case stay two entries, each with its own bytes, under Windows rules
// too; every entry has the time of the run and the mode of a file made now.
TEST_F(ArchiveTest, TheRebuiltArchiveFollowsTheArchivesTreeAndKeepsCaseDistinctEntries) {
    const Entries entries = {{"l10n/DEFAULT/Alarm.ogg", "upper alarm"},
                             {"MISSION", "not the mission"},
                             {"l10n/RU/dictionary", dictionary},
                             {"mission", mission_text},
                             {"l10n/DEFAULT/alarm.ogg", "lower alarm"},
                             {"options", "first options"},
                             {"L10N/readme", "another folder"},
                             {"options", "later options"},
                             {"Options", "other options"}};
    for (const bool windows : {false, true}) {
        SCOPED_TRACE(windows ? "Windows rules" : "POSIX rules");
        const PlatformRules rules =
            windows ? PlatformRules::windows_rules() : PlatformRules::posix_rules();
        write_archive(archive(), entries, staging());
        const std::time_t before = std::time(nullptr);

        EXPECT_EQ(process_mission(archive(), vpc, rules), vpc_removed);

        const std::string mission = windows ? with_crlf(without_vpc()) : without_vpc();
        EXPECT_EQ(entries_of(archive()), (Entries{{"MISSION", "not the mission"},
                                                  {"mission", mission},
                                                  {"options", "later options"},
                                                  {"Options", "other options"},
                                                  {"l10n/DEFAULT/Alarm.ogg", "upper alarm"},
                                                  {"l10n/DEFAULT/alarm.ogg", "lower alarm"},
                                                  {"l10n/RU/dictionary", dictionary},
                                                  {"L10N/readme", "another folder"}}));
        const mode_t mask = ::umask(022);
        ::umask(mask);
        const zip::Reader reader(archive());
        for (const zip::FileHeader& file : reader.files()) {
            SCOPED_TRACE(file.name);
            EXPECT_EQ(file.external_attrs >> 16, S_IFREG | (0666 & ~mask));
            const zip::DosTime stamp = zip::to_dos_time(before);
            EXPECT_GE((std::uint32_t{file.modified_date} << 16) | file.modified_time,
                      (std::uint32_t{stamp.date} << 16) | stamp.time);
        }
        expect_no_leftovers();
    }
}

TEST_F(ArchiveTest, AnUnreadableArchiveIsAnError) {
    write_archive(archive(), usual_entries(mission_text), staging());
    const std::string original = read_file(archive());
    open_to_everyone(dir_.path());
    ASSERT_EQ(::chmod(archive().c_str(), 0), 0);

    const std::string status =
        in_child([&] { return process_mission(archive(), vpc); }, /*unprivileged=*/true);
    EXPECT_THAT(status, StartsWith("Error: cannot copy"));
    EXPECT_THAT(status, HasSubstr(make_error_code(std::errc::permission_denied).message()));
    ASSERT_EQ(::chmod(archive().c_str(), 0644), 0);
    EXPECT_EQ(read_file(archive()), original);
    expect_no_leftovers();
}

TEST_F(ArchiveTest, AnArchiveFolderThatCannotBeWrittenIsAnError) {
    write_archive(archive(), usual_entries(mission_text), staging());
    const std::string original = read_file(archive());
    open_to_everyone(dir_.path());
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0555), 0);

    const std::string status =
        in_child([&] { return process_mission(archive(), vpc); }, /*unprivileged=*/true);
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    EXPECT_THAT(status, StartsWith("Error: "));
    EXPECT_EQ(read_file(archive()), original);
    expect_no_leftovers();
}

// Random bytes that Deflate cannot shorten, repeated farther apart than its window reaches but
// not too far for LZMA: small in the archive, large when rebuilt with Deflate.
std::string repeated_noise(std::size_t block, int times, unsigned seed) {
    std::mt19937 random(seed);
    std::string noise(block, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    std::string data;
    for (int i = 0; i < times; ++i) data += noise;
    return data;
}

TEST_F(ArchiveTest, AFullDiskWhileRebuildingLeavesTheArchiveAndBackup) {
    if (!have_tool("python3")) GTEST_SKIP() << "python3 is not installed";
    std::string body = "    z.write(sys.argv[2] + '/mission', 'mission')\n";
    for (int i = 0; i < 5; ++i) {
        const std::string name = "noise" + std::to_string(i);
        write_file(staging() / name, repeated_noise(100 * 1024, 10, static_cast<unsigned>(i)));
        body += "    z.write(sys.argv[2] + '/" + name + "', '" + name +
                "', compress_type=zipfile.ZIP_LZMA)\n";
    }
    write_file(staging() / "mission", mission_text);
    shell(python_zip(archive(), body, staging()));
    const std::string original = read_file(archive());
    ASSERT_LT(original.size(), 1024u * 1024u);  // against 5 MB rebuilt
    fs::remove_all(staging());

    // Room for the backup and every extracted file, not for the new archive.
    const std::string status =
        in_child([&] { return process_mission(archive(), vpc); }, false, 2 * 1024 * 1024);
    EXPECT_THAT(status, StartsWith("Error: "));
    EXPECT_EQ(read_file(archive()), original);
    EXPECT_EQ(read_file(backup()), original);
    expect_no_leftovers();
}

TEST_F(ArchiveTest, AKillInTheMiddleOfARebuildLeavesTheOldOrTheNewArchive) {
    Entries entries = usual_entries(mission_text);
    for (int i = 0; i < 6; ++i) {
        entries.push_back({"terrain/part" + std::to_string(i),
                           random_letters(2 * 1024 * 1024, static_cast<std::uint64_t>(i))});
    }
    write_archive(archive(), entries, staging());
    const fs::path pristine = dir_ / "staging" / "pristine";
    fs::copy_file(archive(), pristine);
    const std::string original = read_file(pristine);
    const Entries cleaned = sorted(with(entries, "mission", radical()));

    const auto run_and_kill_after = [&](std::optional<std::chrono::microseconds> delay) {
        fs::copy_file(pristine, archive(), fs::copy_options::overwrite_existing);
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = ::fork();
        if (pid == 0) {
            process_mission(archive(), radical_edit);
            ::_exit(0);
        }
        if (delay) {
            std::this_thread::sleep_for(*delay);
            ::kill(pid, SIGKILL);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - start);
    };

    const auto whole_run = run_and_kill_after(std::nullopt);
    ASSERT_EQ(sorted(entries_of(archive())), cleaned);
    for (int step = 1; step < 6; ++step) {
        SCOPED_TRACE("killed after " + std::to_string(step) + "/6 of a run");
        run_and_kill_after(whole_run * step / 6);
        if (read_file(archive()) != original) {
            EXPECT_EQ(sorted(entries_of(archive())), cleaned);
        }
        if (fs::exists(backup())) {
            EXPECT_EQ(read_file(backup()), original);
        }
    }

    // The next run takes away what the killed ones left, and nothing of a live process (here
    // the test's parent stands for one).
    const std::string live = std::to_string(::getppid());
    const fs::path live_file = dir_ / ("x.miz.quenwick-" + live + "-0000beef");
    const fs::path live_folder = temporary() / ("quenwick-" + live + "-AbC123");
    write_file(live_file, "in use");
    fs::create_directory(live_folder);
    fs::copy_file(pristine, archive(), fs::copy_options::overwrite_existing);
    EXPECT_EQ(process_mission(archive(), radical_edit), "All mods removed.");
    EXPECT_TRUE(fs::exists(live_file));
    EXPECT_TRUE(fs::exists(live_folder));
    fs::remove(live_file);
    fs::remove(live_folder);
    expect_no_leftovers();
}

// A run of many archives sweeps each folder once for what gone processes left beside its
// archives; what is left meanwhile goes with the next run.
TEST_F(ArchiveTest, ARunSweepsEachFolderOnceForWhatGoneProcessesLeft) {
    write_archive(archive(), usual_entries(mission_text), staging());
    const fs::path in_temporary = temporary() / "y.miz";
    write_archive(in_temporary, usual_entries(mission_text), staging());
    // No process has this id.
    const fs::path beside = dir_ / "x.miz.quenwick-4000000000-0000beef";
    const fs::path beside_in_temporary = temporary() / "y.miz.quenwick-4000000000-0000beef";
    write_file(beside, "left");
    write_file(beside_in_temporary, "left");

    LeftoverSweeps sweeps;
    const CleaningOptions in_a_run{.sweeps = &sweeps};
    const PlatformRules rules = PlatformRules::native();
    EXPECT_EQ(clean_mission_archive(in_temporary, radical_edit, rules, in_a_run).status,
              "All mods removed.");
    EXPECT_EQ(clean_mission_archive(archive(), radical_edit, rules, in_a_run).status,
              "All mods removed.");
    EXPECT_FALSE(fs::exists(beside));
    EXPECT_FALSE(fs::exists(beside_in_temporary));

    write_file(beside, "left meanwhile");
    EXPECT_EQ(clean_mission_archive(archive(), radical_edit, rules, in_a_run).status,
              "All mods removed.");
    EXPECT_TRUE(fs::exists(beside));
    LeftoverSweeps next_run;
    EXPECT_EQ(clean_mission_archive(archive(), radical_edit, rules, {.sweeps = &next_run}).status,
              "All mods removed.");
    EXPECT_FALSE(fs::exists(beside));
    for (const fs::path& file :
         {in_temporary, backup_path(in_temporary), fs::path(in_temporary.native() + ".original")}) {
        fs::remove(file);
    }
    expect_no_leftovers();
}

// A second run, killed at any moment: the first bytes, in the backup until the original takes
// them, are never in neither.
TEST_F(ArchiveTest, AKillWhileTheOriginalIsKeptLosesNothing) {
    Entries entries = usual_entries(mission_text);
    for (int i = 0; i < 4; ++i) {
        entries.push_back({"terrain/part" + std::to_string(i),
                           random_letters(2 * 1024 * 1024, static_cast<std::uint64_t>(i))});
    }
    write_archive(archive(), entries, staging());
    const std::string first = read_file(archive());
    ASSERT_EQ(process_mission(archive(), radical_edit), "All mods removed.");
    const std::string cleaned = read_file(archive());

    const auto run_and_kill_after = [&](std::optional<std::chrono::microseconds> delay) {
        write_file(archive(), cleaned);
        write_file(backup(), first);
        fs::remove(original());
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = ::fork();
        if (pid == 0) {
            process_mission(archive(), radical_edit);
            ::_exit(0);
        }
        if (delay) {
            std::this_thread::sleep_for(*delay);
            ::kill(pid, SIGKILL);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - start);
    };

    const auto whole_run = run_and_kill_after(std::nullopt);
    ASSERT_EQ(read_file(original()), first);
    for (int step = 1; step < 12; ++step) {
        SCOPED_TRACE("killed after " + std::to_string(step) + "/12 of a run");
        run_and_kill_after(whole_run * step / 12);
        if (fs::exists(original())) {
            EXPECT_EQ(read_file(original()), first);
        } else {
            EXPECT_EQ(read_file(backup()), first);
        }
    }
}

// ---- POSIX: faults that must not lose the original ---------------------------------------------

// An archive of about 0.6 MB that unpacks to 5 MB and is rebuilt to 5 MB, with an older backup
// beside it: a disk that fills at 0.6 MB stops the backup, at 1 MB the extraction, at 5 MB the
// rebuild.
class FullDiskTest : public ArchiveTest {
protected:
    void make_archive() {
        std::string body = "    z.write(sys.argv[2] + '/mission', 'mission')\n";
        entries_ = {{"mission", mission_text}};
        for (int i = 0; i < 5; ++i) {
            const std::string name = "noise" + std::to_string(i);
            entries_.push_back({name, repeated_noise(100 * 1024, 10, static_cast<unsigned>(i))});
            write_file(staging() / name, entries_.back().data);
            body += "    z.write(sys.argv[2] + '/" + name + "', '" + name +
                    "', compress_type=zipfile.ZIP_LZMA)\n";
        }
        write_file(staging() / "mission", mission_text);
        shell(python_zip(archive(), body, staging()));
        for (const Entry& entry : entries_) fs::remove(staging() / entry.name);
        original_ = read_file(archive());
        write_file(backup(), older_);
    }

    void restore() {
        write_file(archive(), original_);
        write_file(backup(), older_);
    }

    Entries cleaned() const { return sorted(with(entries_, "mission", without_vpc())); }

    Entries entries_;
    std::string original_;
    const std::string older_ = "an older backup, to be kept until a whole one replaces it";
};

TEST_F(FullDiskTest, AFileSizeLimitAtAnyLevelLosesNothing) {
    if (!have_tool("python3")) GTEST_SKIP() << "python3 is not installed";
    make_archive();
    for (rlim_t level = 64 * 1024; level < 6 * 1024 * 1024; level = level * 3 / 2) {
        SCOPED_TRACE("files stop growing at " + std::to_string(level) + " bytes");
        restore();
        const std::string status =
            in_child([&] { return process_mission(archive(), vpc); }, false, level);
        expect_original_survives(status, original_, older_, cleaned());
        if (level < original_.size()) {
            EXPECT_EQ(read_file(backup()), older_);
            EXPECT_THAT(status, StartsWith("Error: cannot copy"));
        }
    }
}

// A small file system of its own (tmpfs; only where the test may mount one), filled to leave
// less and less room for the backup and the rebuilt archive beside it.
TEST_F(FullDiskTest, AFileSystemFilledAtAnyLevelLosesNothing) {
    if (!have_tool("python3")) GTEST_SKIP() << "python3 is not installed";
    const fs::path disk = dir_ / "disk";
    fs::create_directory(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=12m") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};
    make_archive();
    // The archive and its backup move onto the small disk; the ballast takes the rest.
    const fs::path small_archive = disk / "x.miz";
    const fs::path small_backup = disk / "x.miz.backup";
    const auto room_left = [&] { return fs::space(disk).available; };
    for (std::uintmax_t room = 0; room < 7 * 1024 * 1024; room += 384 * 1024) {
        SCOPED_TRACE(std::to_string(room) + " bytes free");
        fs::remove(disk / "ballast");
        fs::remove(disk / "x.miz.original");
        write_file(small_archive, original_);
        write_file(small_backup, older_);
        const std::uintmax_t free_now = room_left();
        if (free_now <= room) break;
        write_file(disk / "ballast", std::string(free_now - room, 'b'));

        const std::string status = process_mission(small_archive, vpc);
        const std::string now = read_file(small_archive);
        const std::string backed_up = read_file(small_backup);
        if (now == original_) {
            EXPECT_TRUE(backed_up == original_ || backed_up == older_) << status;
            // Whichever step meets the full disk says so in the same words.
            EXPECT_THAT(status, StartsWith("Error: "));
            EXPECT_THAT(status, HasSubstr("the disk is full"));
        } else {
            EXPECT_EQ(backed_up, original_) << status;
            EXPECT_EQ(sorted(entries_of(small_archive)), cleaned());
        }
        // The older backup, once replaced, is kept as the first original.
        if (fs::exists(disk / "x.miz.original")) {
            EXPECT_EQ(read_file(disk / "x.miz.original"), older_);
        }
        for (const auto& entry : fs::directory_iterator(disk)) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "x.miz" || name == "x.miz.backup" || name == "x.miz.original" ||
                        name == "ballast")
                << "left beside the archive: " << name;
        }
        EXPECT_TRUE(fs::is_empty(temporary()));
    }
}

// Does something once, at the n-th beginning or end of a cleaning's steps (counted from 0), on
// whichever thread tells it; with no n, only counts them.
class AtStep final : public CleaningObserver {
public:
    AtStep(std::optional<int> n, std::function<void()> action)
        : n_(n), action_(std::move(action)) {}
    void step_began(CleaningStep) override { reached(); }
    void step_ended(CleaningStep) override { reached(); }
    int count() const { return count_; }

private:
    void reached() {
        const std::lock_guard lock(mutex_);
        if (n_ && count_ == *n_) action_();
        ++count_;
    }
    std::mutex mutex_;
    std::optional<int> n_;
    std::function<void()> action_;
    int count_ = 0;
};

// An editor or a sync client saves the archive by rename at some moment of a run: at the
// beginning and at the end of each of the cleaning's steps in turn, and after it. Their file is
// never overwritten and never mixed into ours: it is left as it is ("changed while it was being
// cleaned"), or it came in before the archive was opened and is the one cleaned, with its own
// backup, or it came after ours.
TEST_F(ArchiveTest, AnArchiveSavedByRenameDuringARunIsLeftAsItIs) {
    Entries entries = usual_entries(mission_text);
    entries.push_back({"big", random_letters(6 * 1024 * 1024, 5)});
    write_archive(archive(), entries, staging());
    const std::string original = read_file(archive());
    const Entries newer_entries = {{"mission", mission_text}, {"saved", "by the editor"}};
    const fs::path newer_file = staging() / "newer.miz";
    write_archive(newer_file, newer_entries, staging());
    const std::string newer = read_file(newer_file);
    const std::string changed =
        "Error: 'x.miz' changed while it was being cleaned; it was left as it is.";

    AtStep counting(std::nullopt, [] {});
    ASSERT_EQ(process_mission(archive(), vpc, PlatformRules::native(), &counting), vpc_removed);
    ASSERT_GT(counting.count(), 0);

    for (int step = 0; step <= counting.count(); ++step) {
        SCOPED_TRACE("saved at step point " + std::to_string(step));
        write_file(archive(), original);
        fs::remove(backup());
        write_file(staging() / "saving", newer);
        const auto save = [&] { fs::rename(staging() / "saving", archive()); };
        AtStep editor(step, save);
        const std::string status =
            process_mission(archive(), vpc, PlatformRules::native(), &editor);
        if (step == counting.count()) save();  // after the run
        std::cout << "[   INFO   ] saved at step point " << step << ": " << status << '\n';

        if (read_file(archive()) == newer) {
            EXPECT_TRUE(status == changed || status == vpc_removed) << status;
            // Found before the archive was read, the save leaves no backup, as there was none
            // before the run; found later, the backup is of the archive that was read.
            if (status == changed && fs::exists(backup())) {
                EXPECT_EQ(read_file(backup()), original);
            }
        } else {
            EXPECT_EQ(status, vpc_removed);
            EXPECT_EQ(read_file(backup()), newer) << "the newer file was overwritten";
            EXPECT_EQ(sorted(entries_of(archive())),
                      sorted(with(newer_entries, "mission", without_vpc())));
        }
        expect_no_leftovers();
    }
}

// Does what a test gives it at one point of a cleaning: when a step begins or ends, or after the
// backup's copy has read a number of bytes.
struct StepHook : CleaningObserver {
    std::function<void(CleaningStep)> began = [](CleaningStep) {};
    std::function<void(CleaningStep)> ended = [](CleaningStep) {};
    std::function<void(std::uint64_t)> copied = [](std::uint64_t) {};
    void step_began(CleaningStep step) override { began(step); }
    void step_ended(CleaningStep step) override { ended(step); }
    void backup_read(std::uint64_t bytes) override { copied(bytes); }
};

// Writes bytes over the file in place, as an editor that saves without renaming does: the same
// file, new bytes, the time of now.
void save_in_place(const fs::path& file, const std::string& bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(bytes.size())), 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// An archive of several blocks of the backup's copy, whose time is an hour ago, so that a save
// in place shows in its time whatever the clock's resolution.
std::string several_block_archive(const fs::path& archive, const fs::path& staging) {
    Entries entries = usual_entries(mission_text);
    entries.push_back({"big", random_letters(3 * 1024 * 1024, 7)});
    write_archive(archive, entries, staging);
    fs::last_write_time(archive, fs::last_write_time(archive) - std::chrono::hours(1));
    return read_file(archive);
}

// A program saves the archive in place while its backup is being copied (after the copy's first
// block): the copy, which holds neither the old bytes nor the new ones, is not kept, the older
// backup stays, nothing is cleaned and the status says why. So for a save of the same size, a
// shorter one and a longer one.
TEST_F(ArchiveTest, AnArchiveSavedInPlaceWhileItsBackupIsCopiedKeepsTheOlderBackup) {
    const std::string original = several_block_archive(staging() / "made.miz", staging());
    for (const long change : {0L, -100000L, 100000L}) {
        SCOPED_TRACE("the save's size differs by " + std::to_string(change));
        write_file(archive(), original);
        fs::last_write_time(archive(), fs::last_write_time(staging() / "made.miz"));
        write_file(backup(), "the older backup");
        std::string saved = original;
        std::reverse(saved.begin() + 1000, saved.end() - 1000);  // no longer an archive
        saved.resize(static_cast<std::size_t>(static_cast<long>(saved.size()) + change), 'x');
        bool done = false;
        StepHook hook;
        hook.copied = [&](std::uint64_t) {
            if (!std::exchange(done, true)) save_in_place(archive(), saved);
        };

        EXPECT_EQ(process_mission(archive(), vpc, PlatformRules::native(), &hook),
                  "Error: 'x.miz' changed while it was being read; it was left as it is, and its "
                  "backup was not replaced.");
        EXPECT_TRUE(done);
        EXPECT_EQ(read_file(archive()), saved);
        EXPECT_EQ(read_file(backup()), "the older backup");
        EXPECT_FALSE(fs::exists(original_path(archive())));
        expect_no_leftovers();
    }
}

// Saved in place once the backup is whole, while the entries are read. An archive read whole
// is cleaned from the bytes its backup holds, and the save is found before the rebuild would
// replace it. One read as needed fails to read the save, and the status says that the archive
// changed, not that it is damaged. Either way the save stays, and the backup holds the archive
// as it was read.
TEST_F(ArchiveTest, AnArchiveSavedInPlaceWhileItIsReadIsSaidToHaveChanged) {
    const std::string original = several_block_archive(staging() / "made.miz", staging());
    std::string saved = original;
    std::reverse(saved.begin() + 1000, saved.end() - 1000);
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "read whole" : "read as needed");
        write_file(archive(), original);
        fs::last_write_time(archive(), fs::last_write_time(staging() / "made.miz"));
        fs::remove(backup());
        StepHook hook;
        hook.began = [&](CleaningStep step) {
            if (step == CleaningStep::extract) save_in_place(archive(), saved);
        };
        CleaningOptions options;
        if (!whole) options.largest_read_whole = 0;
        EXPECT_EQ(
            clean_mission_archive(archive(), vpc, PlatformRules::native(), options, &hook).status,
            whole ? "Error: 'x.miz' changed while it was being cleaned; it was left as it is."
                  : "Error: 'x.miz' changed while it was being read; it was left as it is.");
        EXPECT_EQ(read_file(archive()), saved);
        EXPECT_EQ(read_file(backup()), original);
        expect_no_leftovers();
    }
}

// A file put in the archive's place between the lock and the opening is not the file the lock
// holds: it is left as it is, and so is the backup.
TEST_F(ArchiveTest, AFileSavedByRenameBeforeTheArchiveIsOpenedIsLeftAsItIs) {
    write_archive(archive(), usual_entries(mission_text), staging());
    write_archive(staging() / "saved.miz", usual_entries(mission_text + "-- saved\n"), staging());
    const std::string saved = read_file(staging() / "saved.miz");
    StepHook hook;
    hook.ended = [&](CleaningStep step) {
        if (step == CleaningStep::lock) fs::rename(staging() / "saved.miz", archive());
    };
    EXPECT_EQ(process_mission(archive(), vpc, PlatformRules::native(), &hook),
              "Error: 'x.miz' changed while it was being cleaned; it was left as it is.");
    EXPECT_EQ(read_file(archive()), saved);
    EXPECT_FALSE(fs::exists(backup()));
    expect_no_leftovers();
}

// The lock files that a killed run left are removed by the next run; held ones stay.
TEST_F(ArchiveTest, ARunRemovesTheLockFilesOfGoneProcesses) {
    write_archive(archive(), usual_entries(mission_text), staging());
    const fs::path left = user_runtime_folder() / lock_key("a run that was killed");
    // As the killed run left it: no one holds it (and a run in another process may sweep it
    // first).
    write_file(left, "");
    EXPECT_EQ(process_mission(archive(), vpc), vpc_removed);
    EXPECT_FALSE(fs::exists(left));
    expect_no_leftovers();
}

// Another process holds the archive: nothing is touched, not even the backup.
TEST_F(ArchiveTest, AnArchiveThatAnotherProcessCleansIsLeftAlone) {
    write_archive(archive(), usual_entries(mission_text), staging());
    const std::string original = read_file(archive());
    int holding[2];
    int done[2];
    ASSERT_EQ(::pipe(holding), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t other = ::fork();
    if (other == 0) {
        ::close(done[1]);
        const ArchiveLock lock(fs::weakly_canonical(archive()));
        const char held = lock.held() ? 'y' : 'n';
        (void)::write(holding[1], &held, 1);
        char ignored;
        (void)::read(done[0], &ignored, 1);  // until the test is done
        ::_exit(0);
    }
    char held = 0;
    ASSERT_EQ(::read(holding[0], &held, 1), 1);
    ASSERT_EQ(held, 'y');

    EXPECT_EQ(process_mission(archive(), vpc),
              "Error: 'x.miz' is being cleaned by another Quenwick process.");
    EXPECT_EQ(read_file(archive()), original);
    EXPECT_FALSE(fs::exists(backup()));

    ::close(done[1]);
    ::waitpid(other, nullptr, 0);
    for (int fd : {holding[0], holding[1], done[0]}) ::close(fd);
    EXPECT_EQ(process_mission(archive(), vpc), vpc_removed);
    expect_no_leftovers();
}

// Two runs started together on one archive: one cleans it, or both do in turn; the original
// is never lost to a backup of the other's half-made output.
TEST_F(ArchiveTest, TwoRunsStartedTogetherKeepTheOriginal) {
    Entries entries = usual_entries(mission_text);
    entries.push_back({"big", random_letters(2 * 1024 * 1024, 9)});
    write_archive(archive(), entries, staging());
    const std::string original = read_file(archive());
    const Entries cleaned = sorted(with(entries, "mission", without_vpc()));
    for (int pair = 0; pair < 4; ++pair) {
        write_file(archive(), original);
        fs::remove(backup());
        const Child one = start_child([&] { return process_mission(archive(), vpc); });
        const Child other = start_child([&] { return process_mission(archive(), vpc); });
        const std::string first = wait_for(one);
        const std::string second = wait_for(other);
        const std::string busy = "Error: 'x.miz' is being cleaned by another Quenwick process.";
        EXPECT_TRUE(first == busy || first == vpc_removed || first.starts_with("None")) << first;
        EXPECT_TRUE(second == busy || second == vpc_removed || second.starts_with("None"))
            << second;
        EXPECT_EQ(sorted(entries_of(archive())), cleaned);
        // A run after the other one backs up the cleaned archive; never a mixture or a part.
        EXPECT_TRUE(read_file(backup()) == original || sorted(entries_of(backup())) == cleaned);
        if (first == busy || second == busy) {
            EXPECT_EQ(read_file(backup()), original);
        }
        expect_no_leftovers();
    }
}

// An archive refused before it is read leaves its backup and first original exactly as they
// were: the backup may be the only copy that undoes the last run. Read-only counts also for root,
// who could write it all the same.
struct Refusal {
    std::string label;
    std::string name;  // the archive's
    // Makes the archive one to refuse; what it returns is held until the cleaning is over.
    std::function<std::shared_ptr<void>(const fs::path& archive)> refuse;
    std::string status;
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.label; }

class RefusedArchive : public ArchiveTest, public testing::WithParamInterface<Refusal> {};

TEST_P(RefusedArchive, KeepsItsBackupAndOriginal) {
    const fs::path refused = dir_ / GetParam().name;
    write_archive(refused, usual_entries(mission_text), staging());
    const std::string archive_bytes = read_file(refused);
    const fs::path older_backup = fs::path(refused) += ".backup";
    const fs::path first_original = fs::path(refused) += ".original";
    write_file(older_backup, "the archive before the last run");
    write_file(first_original, "the archive as it first was");
    const auto backup_time = fs::last_write_time(older_backup);
    std::shared_ptr<void> held = GetParam().refuse(refused);

    EXPECT_THAT(process_mission(refused, vpc, PlatformRules::windows_rules()),
                testing::StartsWith(GetParam().status));
    held.reset();

    if (fs::is_regular_file(refused)) {
        EXPECT_EQ(read_file(refused), archive_bytes);
    }
    EXPECT_EQ(read_file(older_backup), "the archive before the last run");
    EXPECT_EQ(fs::last_write_time(older_backup), backup_time);
    EXPECT_EQ(read_file(first_original), "the archive as it first was");
    EXPECT_TRUE(fs::is_empty(temporary())) << "a working directory was left behind";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 5)
        << "something was left beside the archive";
}

std::vector<Refusal> refusals() {
    std::vector<Refusal> all = {
        {"ReadOnly", "x.miz",
         [](const fs::path& archive) {
             fs::permissions(
                 archive, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                 fs::perm_options::remove);
             return std::shared_ptr<void>();
         },
         "Error: 'x.miz' is read-only."},
        {"BeingCleanedElsewhere", "x.miz",
         [](const fs::path& archive) {
             auto lock = std::make_shared<ArchiveLock>(archive, PlatformRules::windows_rules());
             EXPECT_TRUE(lock->held());
             return std::shared_ptr<void>(lock);
         },
         "Error: 'x.miz' is being cleaned by another Quenwick process."},
        {"NotAFile", "x.miz",
         [](const fs::path& archive) {
             fs::remove(archive);
             fs::create_directory(archive);
             return std::shared_ptr<void>();
         },
         "Error: cannot copy '"},
    };
#ifndef _WIN32  // there a device's name names the device: no such archive can be made
    all.push_back({"ADevicesName", "CON.miz",
                   [](const fs::path&) { return std::shared_ptr<void>(); },
                   "Error: 'CON.miz' has a name that Windows keeps for a device, so it cannot be "
                   "opened as a file; it was left as it is. Rename it to use it."});
#endif
    return all;
}

INSTANTIATE_TEST_SUITE_P(Refusals, RefusedArchive, testing::ValuesIn(refusals()),
                         [](const auto& info) { return info.param.label; });

// A link is cleaned through: its target is rebuilt in place, the link stays a link, and the
// backup stands beside the link, where the user looks for it.
TEST_F(ArchiveTest, ALinkedArchiveIsCleanedInPlaceAndTheLinkKept) {
    const fs::path elsewhere = dir_ / "staging" / "real" / "target.miz";
    fs::create_directories(elsewhere.parent_path());
    write_archive(elsewhere, usual_entries(mission_text), staging());
    const std::string original = read_file(elsewhere);
    fs::create_symlink(elsewhere, archive());

    EXPECT_EQ(process_mission(archive(), vpc), vpc_removed);
    EXPECT_TRUE(fs::is_symlink(archive()));
    EXPECT_EQ(fs::read_symlink(archive()), elsewhere);
    EXPECT_EQ(sorted(entries_of(elsewhere)),
              sorted(with(usual_entries(mission_text), "mission", without_vpc())));
    EXPECT_EQ(read_file(backup()), original);
    EXPECT_FALSE(fs::is_symlink(backup()));
    EXPECT_EQ(
        std::distance(fs::directory_iterator(elsewhere.parent_path()), fs::directory_iterator()),
        1);
    expect_no_leftovers();
}

#endif  // !_WIN32

}  // namespace
}  // namespace quenwick
