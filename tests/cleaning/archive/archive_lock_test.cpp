// The archive's lock follows files, not spellings: every path to one file is one lock, and so is
// its name while other files are put there. Where names that differ only in case are one file
// (Windows, and the Windows rules asked for elsewhere), "Op.miz" and "OP.miz" are one lock, so
// that two processes given one spelling each never clean one archive at once; where they are two
// files (Linux), they are two locks. The lock asked for second is taken on another thread, which
// is a holder of its own to the lock on every system.
#include "cleaning/archive/archive_lock.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

#include "cleaning/archive/backup_copy.hpp"
#include "cleaning/archive/mission_archive.hpp"
#include "platform/platform_rules.hpp"
#include "platform/utf8_path.hpp"
#include "support/test_support.hpp"
#include "zip/zip_writer.hpp"

namespace quenwick::test {
namespace {

namespace fs = std::filesystem;

bool taken_elsewhere(const fs::path& archive, const PlatformRules& rules) {
    bool held = false;
    std::thread([&] { held = ArchiveLock(archive, rules).held(); }).join();
    return held;
}

struct Spellings {
    std::string held;   // the spelling the first lock is taken by
    std::string asked;  // the spelling the second is asked by
    bool windows_rules;
    bool one_on_windows;  // taken for one archive in a Windows build
    bool one_elsewhere;   // taken for one archive elsewhere, with the rules given
};

void PrintTo(const Spellings& s, std::ostream* os) {
    *os << '"' << s.held << "\" then \"" << s.asked << '"'
        << (s.windows_rules ? " (Windows rules)" : " (POSIX rules)");
}

class LockSpellings : public testing::TestWithParam<Spellings> {};

TEST_P(LockSpellings, AreOneArchiveAsTheFileSystemTakesThem) {
    const Spellings& s = GetParam();
    const PlatformRules rules =
        s.windows_rules ? PlatformRules::windows_rules() : PlatformRules::posix_rules();
    TempDir dir;
    fs::create_directory(dir / "sub");
    const ArchiveLock first(dir.path() / path_from_utf8(s.held), rules);
    ASSERT_TRUE(first.held());
#ifdef _WIN32
    const bool one = s.one_on_windows;
#else
    const bool one = s.one_elsewhere;
#endif
    EXPECT_EQ(taken_elsewhere(dir.path() / path_from_utf8(s.asked), rules), !one);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LockSpellings,
    testing::Values(Spellings{"Op.miz", "OP.miz", true, true, true},
                    Spellings{"op.miz", "OP.MIZ", true, true, true},
                    Spellings{"Op.miz", "OP.miz", false, true, false},
                    Spellings{"Op.miz", "Op.miz", false, true, true},
                    Spellings{"sub/../Op.miz", "oP.miz", true, true, true},
                    // Outside ASCII the Windows build folds as the system compares names; the
                    // Windows rules elsewhere compare ASCII letters only, as the case-clash check.
                    Spellings{"\xC3\x84rger.miz", "\xC3\xA4rger.miz", true, true, false},
                    Spellings{"Op.miz", "Op.miz.backup", true, false, false},
                    Spellings{"Op.miz", "Op2.miz", true, false, false}));

#ifdef _WIN32
// The long form of a path, its device form and the same folder by another drive name are the
// same archive as its plain form.
TEST(ArchiveLockOnWindows, EverySpellingOfAPathIsTheSameArchive) {
    TempDir dir;
    const fs::path plain = fs::absolute(dir / "a.miz");
    write_file(plain, "archive");
    const ArchiveLock first(plain);
    ASSERT_TRUE(first.held());
    EXPECT_FALSE(taken_elsewhere(fs::path(L"\\\\?\\" + plain.native()), PlatformRules::native()));
    EXPECT_FALSE(taken_elsewhere(fs::path(L"\\\\.\\" + plain.native()), PlatformRules::native()));
    // Under Wine the drive Z: is the Unix root, so the folder has a second drive name there.
    using UnixName = char*(__cdecl*)(const wchar_t*);
    const auto unix_name = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unix_name == nullptr) return;
    char* unix_path = unix_name(plain.c_str());
    ASSERT_NE(unix_path, nullptr);
    const fs::path on_z = fs::path("Z:" + std::string(unix_path)).make_preferred();
    HeapFree(GetProcessHeap(), 0, unix_path);
    ASSERT_EQ(read_file(on_z), "archive");
    EXPECT_FALSE(taken_elsewhere(on_z, PlatformRules::native()));
}
#endif

bool taken_elsewhere(const fs::path& archive) {
    return taken_elsewhere(archive, PlatformRules::native());
}

// Every way to the one file meets one lock: a hard link, a folder reached through a link. The
// lock stays on the archive's name when another file is renamed over it, as a rebuild, a restore
// or a program saving the archive does, and on the file it held under its other names.
TEST(ArchiveLock, FollowsTheFileAndItsPlace) {
    TempDir dir;
    write_file(dir / "a.miz", "archive");
    const ArchiveLock held(dir / "a.miz");
    ASSERT_TRUE(held.held());
    ASSERT_TRUE(held.file().has_value());
    std::error_code linked;
    fs::create_hard_link(dir / "a.miz", dir / "link.miz", linked);
    if (!linked) {
        EXPECT_FALSE(taken_elsewhere(dir / "link.miz"));
    }
#ifndef _WIN32
    fs::create_directory_symlink(dir.path(), dir / "folder link");
    EXPECT_FALSE(taken_elsewhere(dir / "folder link" / "a.miz"));
#endif

    write_file(dir / "saved.miz", "saved");
    fs::rename(dir / "saved.miz", dir / "a.miz");
    EXPECT_FALSE(taken_elsewhere(dir / "a.miz"));
    if (!linked) {
        EXPECT_FALSE(taken_elsewhere(dir / "link.miz"));
    }
    EXPECT_TRUE(taken_elsewhere(dir / "other.miz"));
}

// What the lock holds keeps its number until the lock lets go, even once it has no name: a file
// or folder made meanwhile that the system gave the number to would be taken for the held one,
// and its archive refused as being cleaned elsewhere. File systems give a freed number to the next
// files made.
TEST(ArchiveLock, NoOtherFileOrFolderTakesTheNumbersItHolds) {
#ifdef _WIN32
    // A Windows file number carries a count that changes when its slot is used again; under Wine
    // the numbers are the host's inode numbers, which do not.
    GTEST_SKIP() << "Windows file numbers are not given again";
#endif
    TempDir dir;
    fs::create_directory(dir / "gone");
    write_file(dir / "gone" / "a.miz", "archive");
    const ArchiveLock held(dir / "gone" / "a.miz");
    ASSERT_TRUE(held.held());

    write_file(dir / "gone" / "saved.miz", "saved");
    fs::rename(dir / "gone" / "saved.miz", dir / "gone" / "a.miz");  // the held file has no name
    for (int made = 0; made < 20; ++made) {
        const fs::path other = dir / "gone" / ("other " + std::to_string(made) + ".miz");
        write_file(other, "another archive");
        EXPECT_TRUE(taken_elsewhere(other)) << other;
    }

    fs::remove_all(dir / "gone");  // nor its folder
    for (int made = 0; made < 20; ++made) {
        const fs::path folder = dir / ("folder " + std::to_string(made));
        fs::create_directory(folder);
        EXPECT_TRUE(taken_elsewhere(folder / "a.miz")) << folder;
    }
}

// An archive that does not exist yet is held by its name: a file that then takes the name is
// held with it.
TEST(ArchiveLock, AMissingArchiveIsHeldByItsName) {
    TempDir dir;
    const ArchiveLock held(dir / "a.miz");
    ASSERT_TRUE(held.held());
    EXPECT_FALSE(held.file().has_value());
    write_file(dir / "a.miz", "restored");
    EXPECT_FALSE(taken_elsewhere(dir / "a.miz"));
}

// Folders that the file system tells apart are two places under any rules: in a case-sensitive
// folder, "Missions/a.miz" and "missions/a.miz" are two archives.
TEST(ArchiveLock, FoldersThatTheFileSystemTellsApartAreTwoPlaces) {
    TempDir dir;
    fs::create_directory(dir / "Missions");
    fs::create_directory(dir / "missions");
    if (fs::equivalent(dir / "Missions", dir / "missions")) {
        GTEST_SKIP() << "this folder takes names that differ only in case for one";
    }
    write_file(dir / "Missions" / "a.miz", "one");
    write_file(dir / "missions" / "a.miz", "other");
    const PlatformRules rules = PlatformRules::windows_rules();
    const ArchiveLock held(dir / "Missions" / "a.miz", rules);
    ASSERT_TRUE(held.held());
    EXPECT_TRUE(taken_elsewhere(dir / "missions" / "a.miz", rules));
    EXPECT_FALSE(taken_elsewhere(dir / "Missions" / "A.MIZ", rules));
}

std::string archive_bytes(const fs::path& staging) {
    fs::create_directories(staging);
    write_file(staging / "mission",
               "mission = \n{\n    [\"requiredModules\"] = \n    {\n        [\"A\"] = \"A\",\n"
               "    }, -- end of [\"requiredModules\"]\n}\n");
    {
        zip::Writer writer(staging / "made.miz");
        writer.add({"mission", staging / "mission", std::time(nullptr), 0100644});
        writer.finish();
    }
    return read_file(staging / "made.miz");
}

// One process cleans "Op.miz" while another is given "OP.miz": under the Windows rules that is
// the same archive, and the second leaves it, and every backup name, alone. (On Linux the folder
// holds an archive of each name, which the Windows rules still take for one; under Wine the one
// file is opened by either spelling.)
TEST(ArchiveLockSpelling, AnArchiveBeingCleanedUnderOneSpellingIsLeftByAnother) {
#ifdef _WIN32
    const PlatformRules rules = PlatformRules::native();
#else
    const PlatformRules rules = PlatformRules::windows_rules();
#endif
    TempDir dir;
    const std::string original = archive_bytes(dir / "staging");
    write_file(dir / "Op.miz", original);
#ifndef _WIN32
    write_file(dir / "OP.miz", original);
#endif
    std::string status;
    {
        const ArchiveLock lock(dir / "Op.miz", rules);
        ASSERT_TRUE(lock.held());
        std::thread([&] { status = process_mission(dir / "OP.miz", std::nullopt, rules); }).join();
    }
    EXPECT_EQ(status, "Error: 'OP.miz' is being cleaned by another Quenwick process.");
    EXPECT_EQ(read_file(dir / "Op.miz"), original);
    EXPECT_FALSE(fs::exists(dir / "Op.miz.backup"));
    EXPECT_FALSE(fs::exists(dir / "OP.miz.backup"));
#ifndef _WIN32
    EXPECT_EQ(read_file(dir / "OP.miz"), original);
    // Under the rules of Linux they are two archives: one is cleaned while the other is held.
    const ArchiveLock lock(dir / "Op.miz", PlatformRules::posix_rules());
    EXPECT_EQ(process_mission(dir / "OP.miz", std::nullopt, PlatformRules::posix_rules()),
              "All mods removed.");
    EXPECT_EQ(read_file(dir / "OP.miz.backup"), original);
#endif
}

}  // namespace
}  // namespace quenwick::test
