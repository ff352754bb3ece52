// The cleaning of one archive as a Windows user meets it: the native rules with no rules passed,
// names that a Windows folder would take for one, paths outside ASCII, and the replacement while
// another handle reads the archive. Built everywhere; the cases run only in a Windows build (the
// Wine run on Linux).
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cleaning/archive/archive_lock.hpp"
#include "cleaning/archive/backup_copy.hpp"
#include "cleaning/archive/mission_archive.hpp"
#include "cleaning/text/mission_text.hpp"
#include "platform/folders.hpp"
#include "platform/utf8_path.hpp"
#include "support/test_support.hpp"
#include "zip/crc32.hpp"
#include "zip/zip_reader.hpp"
#endif

namespace quenwick {
namespace {

#ifdef _WIN32

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

constexpr std::uint8_t host_msdos = 0;
constexpr std::uint8_t host_unix = 3;

struct RawEntry {
    std::string name;  // the name bytes as stored
    std::string data;
    bool utf8 = false;
};

void put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A stored archive written byte by byte, made on Unix: names reach the cleaning exactly as given,
// whatever a writer would make of them.
std::string stored_archive(const std::vector<RawEntry>& entries) {
    std::string out;
    std::string central;
    for (const RawEntry& e : entries) {
        const std::uint32_t crc = zip::crc32(0, e.data.data(), e.data.size());
        const auto size = static_cast<std::uint32_t>(e.data.size());
        const auto name_size = static_cast<std::uint32_t>(e.name.size());
        const std::uint32_t flags = e.utf8 ? 0x0800 : 0;
        const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        put32(out, 0x04034b50);
        for (std::uint32_t v : {20u, flags, 0u, 0u, 0x5A21u}) put16(out, v);  // stored, 2025-01-01
        for (std::uint32_t v : {crc, size, size}) put32(out, v);
        put16(out, name_size);
        put16(out, 0);
        out += e.name;
        out += e.data;

        put32(central, 0x02014b50);
        for (std::uint32_t v : {(host_unix << 8) | 20u, 20u, flags, 0u, 0u, 0x5A21u})
            put16(central, v);
        for (std::uint32_t v : {crc, size, size}) put32(central, v);
        for (std::uint32_t v : {name_size, 0u, 0u, 0u, 0u}) put16(central, v);
        put32(central, 0100644u << 16);
        put32(central, offset);
        central += e.name;
    }
    const auto central_offset = static_cast<std::uint32_t>(out.size());
    out += central;
    put32(out, 0x06054b50);
    for (std::uint32_t v : {0u, 0u, static_cast<std::uint32_t>(entries.size()),
                            static_cast<std::uint32_t>(entries.size())}) {
        put16(out, v);
    }
    put32(out, static_cast<std::uint32_t>(central.size()));
    put32(out, central_offset);
    put16(out, 0);
    return out;
}

struct ReadEntry {
    std::string data;
    std::uint16_t creator_version = 0;
    bool utf8 = false;
};

std::map<std::string, ReadEntry> read_archive(const fs::path& archive) {
    std::map<std::string, ReadEntry> entries;
    zip::Reader reader(archive);
    for (const zip::FileHeader& file : reader.files()) {
        ReadEntry& entry = entries[file.name];
        entry.creator_version = file.creator_version;
        entry.utf8 = file.utf8();
        reader.extract(file, [&](std::string_view chunk) { entry.data += chunk; });
    }
    return entries;
}

const std::string mission_text =
    "mission = \n{\n    [\"requiredModules\"] = \n    {\n        [\"VPC_Objects\"] = "
    "\"VPC_Objects\",\n    }, -- end of [\"requiredModules\"]\n    [\"date\"] = 2,\n}\n";

// What a Windows run must leave in `mission`: the edit of the text, with CR LF line ends.
std::string radical_text_with_crlf(std::string_view text) {
    std::string expected;
    for (char c : clean_mission_text(text, std::nullopt).text) {
        if (c == '\n') expected += '\r';
        expected += c;
    }
    return expected;
}

// The same folder, whether or not a separator ends either name (GetTempPathW ends in one).
bool same_folder(const fs::path& a, const fs::path& b) {
    const auto bare = [](const fs::path& p) {
        std::wstring text = p.lexically_normal().native();
        while (text.size() > 3 && (text.back() == L'\\' || text.back() == L'/')) text.pop_back();
        return text;
    };
    return bare(a) == bare(b);
}

// Through the platform's listing: the C++ library's directory iterator misreads a path in the
// long form (\\?\) on MinGW.
std::size_t entries_in(const fs::path& folder) {
    std::error_code error;
    const std::size_t count = list_folder(folder, error).size();
    EXPECT_FALSE(error) << error.message();
    return count;
}

// Points TMP and TEMP (where the system's folder for temporary files is read from) at a folder of
// the test's own for the fixture's lifetime.
class TemporaryFolderOverride {
public:
    explicit TemporaryFolderOverride(const fs::path& folder) {
        for (const wchar_t* name : {L"TMP", L"TEMP"}) {
            wchar_t buffer[32768];
            const DWORD n = GetEnvironmentVariableW(name, buffer, 32768);
            saved_.push_back(n > 0 ? std::optional<std::wstring>(std::wstring(buffer, n))
                                   : std::nullopt);
            SetEnvironmentVariableW(name, folder.c_str());
            _wputenv_s(name, folder.c_str());
        }
    }
    ~TemporaryFolderOverride() {
        const wchar_t* names[] = {L"TMP", L"TEMP"};
        for (std::size_t i = 0; i < 2; ++i) {
            SetEnvironmentVariableW(names[i], saved_[i] ? saved_[i]->c_str() : nullptr);
            _wputenv_s(names[i], saved_[i] ? saved_[i]->c_str() : L"");
        }
    }
    TemporaryFolderOverride(const TemporaryFolderOverride&) = delete;
    TemporaryFolderOverride& operator=(const TemporaryFolderOverride&) = delete;

private:
    std::vector<std::optional<std::wstring>> saved_;
};

#endif  // _WIN32

#ifdef _WIN32
#define WINDOWS_ONLY() static_cast<void>(0)
#else
#define WINDOWS_ONLY() GTEST_SKIP() << "a Windows build only"
#endif

TEST(MissionArchiveOnWindows, AppliesTheWindowsNameRulesWhenNoRulesAreGiven) {
    WINDOWS_ONLY();
#ifdef _WIN32
    TempDir dir;
    const fs::path archive = dir / "names.miz";
    write_file(archive, stored_archive({
                            {"mission", mission_text},
                            {"a:b.txt", "drive letter"},
                            {"dir/a:b.txt", "colon"},
                            {"dir\\file", "backslash"},
                            {"C:/x", "drive"},
                            {"C:\\deep\\y", "drive and backslashes"},
                            {"trail. ", "trailing dot and space"},
                            {"sub. /inner .", "trailing in every component"},
                            {"what?<>|\"*.txt", "every forbidden character"},
                        }));
    const std::string status = process_mission(archive, std::nullopt);
    ASSERT_FALSE(status.starts_with("Error: ")) << status;

    const std::map<std::string, std::string> expected = {
        {"b.txt", "drive letter"},
        {"dir/a_b.txt", "colon"},
        {"dir/file", "backslash"},
        {"x", "drive"},
        {"deep/y", "drive and backslashes"},
        {"trail", "trailing dot and space"},
        {"sub/inner", "trailing in every component"},
        {"what______.txt", "every forbidden character"},
    };
    std::map<std::string, std::string> found;
    for (const auto& [name, entry] : read_archive(archive)) {
        if (name != "mission") found[name] = entry.data;
    }
    EXPECT_EQ(found, expected);
#endif
}

// Names that differ only in case, which a Windows folder would take for one, and a name with a
// control character, which no Windows folder takes: each entry is kept under its own name with
// its own bytes, and the mission is the entry named exactly so.
TEST(MissionArchiveOnWindows, KeepsEntriesThatAWindowsFolderCouldNotHold) {
    WINDOWS_ONLY();
#ifdef _WIN32
    TempDir dir;
    const fs::path archive = dir / "cases.miz";
    write_file(archive, stored_archive({
                            {"MISSION", "not the mission"},
                            {"mission", mission_text},
                            {"l10n/DEFAULT/Alarm.ogg", "upper"},
                            {"l10n/DEFAULT/alarm.ogg", "lower"},
                            {"bell\x07.txt", "control character"},
                        }));
    EXPECT_EQ(process_mission(archive, std::nullopt),
              clean_mission_text(mission_text, std::nullopt).status);
    std::map<std::string, std::string> found;
    for (const auto& [name, entry] : read_archive(archive)) found[name] = entry.data;
    const std::map<std::string, std::string> expected = {
        {"MISSION", "not the mission"},        {"mission", radical_text_with_crlf(mission_text)},
        {"l10n/DEFAULT/Alarm.ogg", "upper"},   {"l10n/DEFAULT/alarm.ogg", "lower"},
        {"bell\x07.txt", "control character"},
    };
    EXPECT_EQ(found, expected);
#endif
}

TEST(MissionArchiveOnWindows, WritesMissionWithCrLfAndHostSystemZero) {
    WINDOWS_ONLY();
#ifdef _WIN32
    TempDir dir;
    const fs::path archive = dir / "lines.miz";
    // LF, CR LF and a lone CR all come in; CR LF alone goes out.
    std::string mixed = mission_text;
    mixed.replace(mixed.find('\n'), 1, "\r\n");
    mixed.replace(mixed.rfind('\n'), 1, "\r");
    write_file(archive,
               stored_archive({{"mission", mixed}, {"l10n/DEFAULT/dictionary", "a\nb\n"}}));
    const std::string status = process_mission(archive, std::nullopt);
    ASSERT_EQ(status, clean_mission_text(mission_text, std::nullopt).status);

    const auto entries = read_archive(archive);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.at("mission").data, radical_text_with_crlf(mission_text));
    // Other entries are carried over byte for byte: only `mission` is text to us.
    EXPECT_EQ(entries.at("l10n/DEFAULT/dictionary").data, "a\nb\n");
    for (const auto& [name, entry] : entries) {
        EXPECT_EQ(entry.creator_version >> 8, host_msdos) << name;
        EXPECT_EQ(entry.creator_version & 0xFF, 20) << name;
    }
#endif
}

TEST(MissionArchiveOnWindows, HandlesPathsOutsideAsciiForArchiveAndBackup) {
    WINDOWS_ONLY();
#ifdef _WIN32
    TempDir dir;
    const fs::path temp = dir.path() / path_from_utf8("Temp é ж 日本");
    const fs::path folder = dir.path() / path_from_utf8("Missions é ж 日本");
    fs::create_directory(temp);
    fs::create_directory(folder);
    const TemporaryFolderOverride override_temp(temp);
    ASSERT_TRUE(same_folder(fs::temp_directory_path(), temp));

    const fs::path archive = folder / path_from_utf8("日本 ж é.miz");
    const std::string original = stored_archive({
        {"mission", mission_text},
        {"données/é.txt", "utf-8 name", true},
        {"日本/ж.lua", "utf-8 folder and name", true},
        {"\x82t\x82.txt", "code page 437 name"},  // "été.txt" without the UTF-8 flag
    });
    write_file(archive, original);
    const std::string status = process_mission(archive, std::nullopt);
    ASSERT_FALSE(status.starts_with("Error: ")) << status;

    const fs::path backup = folder / path_from_utf8("日本 ж é.miz.backup");
    ASSERT_TRUE(fs::is_regular_file(backup));
    EXPECT_EQ(read_file(backup), original);
    EXPECT_EQ(entries_in(folder), 2u);  // the archive and its backup, nothing else

    const auto entries = read_archive(archive);
    const std::map<std::string, std::string> expected_data = {
        {"mission", radical_text_with_crlf(mission_text)},
        {"données/é.txt", "utf-8 name"},
        {"日本/ж.lua", "utf-8 folder and name"},
        {"été.txt", "code page 437 name"},
    };
    ASSERT_EQ(entries.size(), expected_data.size());
    for (const auto& [name, data] : expected_data) {
        ASSERT_EQ(entries.count(name), 1u) << name;
        EXPECT_EQ(entries.at(name).data, data) << name;
        EXPECT_EQ(entries.at(name).utf8, name != "mission") << name;
    }
    // Nothing was made in the folder for temporary files.
    EXPECT_EQ(entries_in(temp), 0u);
#endif
}

// A read-only archive is refused, as often as it is tried, before it is read: the archive and
// its backup are left as they are.
TEST(MissionArchiveOnWindows, RefusesAReadOnlyArchiveEveryTime) {
    WINDOWS_ONLY();
#ifdef _WIN32
    TempDir dir;
    const fs::path archive = dir / "locked.miz";
    const std::string original = stored_archive({{"mission", mission_text}});
    write_file(archive, original);
    ASSERT_TRUE(SetFileAttributesW(archive.c_str(), FILE_ATTRIBUTE_READONLY));
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(process_mission(archive, std::nullopt), "Error: 'locked.miz' is read-only.");
        EXPECT_EQ(read_file(archive), original);
        EXPECT_FALSE(fs::exists(dir / "locked.miz.backup"));
    }
    SetFileAttributesW(archive.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(entries_in(dir.path()), 1u);
#endif
}

// While the archive's lock is held elsewhere (here by another thread), a cleaning touches
// nothing, not even the backup; once it is let go, the cleaning goes ahead.
TEST(MissionArchiveOnWindows, LeavesAnArchiveThatIsBeingCleanedElsewhere) {
    WINDOWS_ONLY();
#ifdef _WIN32
    TempDir dir;
    const fs::path archive = dir / "busy.miz";
    const std::string original = stored_archive({{"mission", mission_text}});
    write_file(archive, original);
    std::string status;
    {
        const ArchiveLock lock(fs::weakly_canonical(archive));
        ASSERT_TRUE(lock.held());
        std::thread([&] { status = process_mission(archive, std::nullopt); }).join();
    }
    EXPECT_EQ(status, "Error: 'busy.miz' is being cleaned by another Quenwick process.");
    EXPECT_EQ(read_file(archive), original);
    EXPECT_FALSE(fs::exists(dir / "busy.miz.backup"));
    std::thread([&] { status = process_mission(archive, std::nullopt); }).join();
    EXPECT_EQ(status, clean_mission_text(mission_text, std::nullopt).status);
#endif
}

// A virus scanner opens every new file as soon as it appears and holds it for a moment (reading,
// letting others read only): the backup and the rebuilt archive take their names all the same,
// once it lets go, and no temporary file is left beside the archive.
TEST(MissionArchiveOnWindows, AScannerHoldingEachNewFileForAMomentDelaysTheCleaningOnly) {
    WINDOWS_ONLY();
#ifdef _WIN32
    TempDir dir;
    const fs::path archive = dir / "scanned.miz";
    const std::string original = stored_archive({{"mission", mission_text}, {"other", "x"}});
    write_file(archive, original);
    std::atomic<bool> done{false};
    std::atomic<int> held{0};
    std::thread scanner([&] {
        std::set<std::wstring> scanned;
        while (!done) {
            std::error_code ignored;
            for (auto it = fs::directory_iterator(dir.path(), ignored);
                 !ignored && it != fs::directory_iterator(); it.increment(ignored)) {
                const std::wstring name = it->path().filename().native();
                if (name.find(L".quenwick-") == std::wstring::npos || scanned.count(name)) continue;
                HANDLE handle = CreateFileW(it->path().c_str(), GENERIC_READ, FILE_SHARE_READ,
                                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
                if (handle == INVALID_HANDLE_VALUE) continue;  // still being written: again
                scanned.insert(name);
                ++held;
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                CloseHandle(handle);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const std::string status = process_mission(archive, std::nullopt);
    done = true;
    scanner.join();
    std::cout << "[   INFO   ] the scanner held " << held << " new files\n";
    EXPECT_EQ(status, clean_mission_text(mission_text, std::nullopt).status);
    EXPECT_EQ(read_file(dir / "scanned.miz.backup"), original);
    EXPECT_EQ(read_archive(archive).at("mission").data, radical_text_with_crlf(mission_text));
    EXPECT_EQ(entries_in(dir.path()), 2u);  // no temporary file left beside them
#endif
}

#ifdef _WIN32
fs::path short_name_of(const fs::path& path) {
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetShortPathNameW(path.c_str(), buffer, MAX_PATH);
    return length > 0 && length < MAX_PATH ? fs::path(std::wstring(buffer, length)) : path;
}
#endif

// Given by its short (8.3) name, the archive is cleaned and backed up under its long name, and a
// backup given by its short name restores the archive it belongs to.
TEST(MissionArchiveOnWindows, AShortNameIsReadAsTheLongNameItStandsFor) {
    WINDOWS_ONLY();
#ifdef _WIN32
    TempDir dir;
    const fs::path archive = dir / "Operation Long Name.miz";
    const std::string original = stored_archive({{"mission", mission_text}});
    write_file(archive, original);
    const fs::path short_archive = short_name_of(archive);
    if (short_archive.filename() == archive.filename()) GTEST_SKIP() << "no short names here";

    EXPECT_EQ(process_mission(short_archive, std::nullopt),
              clean_mission_text(mission_text, std::nullopt).status);
    const fs::path backup = dir / "Operation Long Name.miz.backup";
    EXPECT_EQ(read_file(backup), original);
    EXPECT_EQ(entries_in(dir.path()), 2u);

    const fs::path short_backup = short_name_of(backup);
    ASSERT_NE(short_backup.filename(), backup.filename());
    EXPECT_EQ(restore_backup(short_backup), "Restored from Operation Long Name.miz.backup");
    EXPECT_EQ(read_file(archive), original);
    EXPECT_EQ(entries_in(dir.path()), 2u);
#endif
}

// Hidden and System are kept by the backup and by the rebuilt archive, as times and permissions
// are.
TEST(MissionArchiveOnWindows, KeepsTheHiddenAndSystemAttributes) {
    WINDOWS_ONLY();
#ifdef _WIN32
    TempDir dir;
    const fs::path archive = dir / "hidden.miz";
    write_file(archive, stored_archive({{"mission", mission_text}}));
    constexpr DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    ASSERT_TRUE(SetFileAttributesW(archive.c_str(), kept));
    if ((GetFileAttributesW(archive.c_str()) & kept) != kept) {
        GTEST_SKIP() << "the file system keeps no such attributes";
    }
    EXPECT_EQ(process_mission(archive, std::nullopt),
              clean_mission_text(mission_text, std::nullopt).status);
    const fs::path backup = dir / "hidden.miz.backup";
    EXPECT_EQ(GetFileAttributesW(archive.c_str()) & kept, kept);
    EXPECT_EQ(GetFileAttributesW(backup.c_str()) & kept, kept);
    EXPECT_EQ(read_archive(archive).at("mission").data, radical_text_with_crlf(mission_text));
    SetFileAttributesW(archive.c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesW(backup.c_str(), FILE_ATTRIBUTE_NORMAL);
#endif
}

// An archive in a folder whose path passes 300 characters is cleaned, backed up and restored as
// any other.
TEST(MissionArchiveOnWindows, CleansAndRestoresAnArchiveInAFolderWithALongPath) {
    WINDOWS_ONLY();
#ifdef _WIN32
    TempDir dir;
    std::wstring long_form = L"\\\\?\\" + fs::absolute(dir.path()).native();
    for (int level = 0; level < 4; ++level) {
        long_form += L"\\" + std::wstring(90, static_cast<wchar_t>(L'a' + level));
        ASSERT_TRUE(CreateDirectoryW(long_form.c_str(), nullptr)) << GetLastError();
    }
    const std::string original = stored_archive({{"mission", mission_text}});
    write_file(fs::path(long_form) / "long.miz", original);
    const fs::path folder(long_form.substr(4));
    ASSERT_GT(folder.native().size(), 300u);

    const fs::path archive = folder / "long.miz";
    EXPECT_EQ(process_mission(archive, std::nullopt),
              clean_mission_text(mission_text, std::nullopt).status);
    EXPECT_EQ(read_file(fs::path(long_form) / "long.miz.backup"), original);
    EXPECT_EQ(read_archive(fs::path(long_form) / "long.miz").at("mission").data,
              radical_text_with_crlf(mission_text));
    EXPECT_EQ(restore_backup(folder / "long.miz.backup"), "Restored from long.miz.backup");
    EXPECT_EQ(read_file(fs::path(long_form) / "long.miz"), original);
    EXPECT_EQ(entries_in(folder), 2u);
#endif
}

// Entries whose paths would pass 260 characters in a folder, of an archive in a folder whose path
// passes 300: the archive is cleaned and every entry comes back as it was, the original is kept
// through a second cleaning, and nothing is made in the folder for temporary files.
TEST(MissionArchiveOnWindows, EntriesWithLongPathsComeBack) {
    WINDOWS_ONLY();
#ifdef _WIN32
    TempDir dir;
    const fs::path temp = dir.path() / "Temp";
    fs::create_directory(temp);
    const TemporaryFolderOverride override_temp(temp);
    std::wstring long_form = L"\\\\?\\" + fs::absolute(dir.path()).native();
    for (int level = 0; level < 4; ++level) {
        long_form += L"\\" + std::wstring(90, static_cast<wchar_t>(L'a' + level));
        ASSERT_TRUE(CreateDirectoryW(long_form.c_str(), nullptr)) << GetLastError();
    }
    std::string deep;
    for (int level = 0; level < 5; ++level)
        deep += std::string(60, static_cast<char>('k' + level)) + "/";
    const std::string original = stored_archive(
        {{"mission", mission_text}, {deep + "file.lua", "deep data"}, {deep + "empty/", ""}});
    write_file(fs::path(long_form) / "deep.miz", original);
    const fs::path archive = fs::path(long_form.substr(4)) / "deep.miz";

    EXPECT_EQ(process_mission(archive, std::nullopt),
              clean_mission_text(mission_text, std::nullopt).status);
    EXPECT_EQ(read_file(fs::path(long_form) / "deep.miz.backup"), original);
    const auto entries = read_archive(fs::path(long_form) / "deep.miz");
    EXPECT_EQ(entries.at("mission").data, radical_text_with_crlf(mission_text));
    EXPECT_EQ(entries.at(deep + "file.lua").data, "deep data");
    // Cleaned again, the backup that held the original is kept as the first original.
    EXPECT_EQ(process_mission(archive, std::nullopt),
              clean_mission_text(mission_text, std::nullopt).status);
    EXPECT_EQ(read_file(fs::path(long_form) / "deep.miz.original"), original);
    EXPECT_EQ(entries_in(temp), 0u);
#endif
}

#ifdef _WIN32
struct OpenHandleCase {
    const char* name;
    DWORD share;  // what the other handle lets others do with the archive
};

class ReplaceWhileOpen : public ::testing::TestWithParam<OpenHandleCase> {};

// Windows lets a file be renamed over only as its open handles allow; whatever they allow, the
// archive ends up wholly replaced or exactly as it was, with a failure for the user.
TEST_P(ReplaceWhileOpen, ReplacesTheArchiveWholeOrLeavesItIntact) {
    TempDir dir;
    const fs::path archive = dir / "held.miz";
    const fs::path backup = dir / "held.miz.backup";
    const std::string original = stored_archive({{"mission", mission_text}, {"other", "x"}});
    write_file(archive, original);

    HANDLE reader = CreateFileW(archive.c_str(), GENERIC_READ, GetParam().share, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    const std::string status = process_mission(archive, std::nullopt);

    // The reader still sees whole bytes: the old file, never a mixture.
    std::string seen(original.size() + 1, '\0');
    DWORD n = 0;
    ASSERT_TRUE(ReadFile(reader, seen.data(), static_cast<DWORD>(seen.size()), &n, nullptr));
    seen.resize(n);
    CloseHandle(reader);
    EXPECT_EQ(seen, original);

    std::cout << "[   INFO   ] other handle shares " << GetParam().name << ": " << status << '\n';
    const bool readable = (GetParam().share & FILE_SHARE_READ) != 0;
    if (readable) {
        EXPECT_EQ(read_file(backup), original);
    } else {
        // Not even the backup can be read: nothing is written at all.
        EXPECT_TRUE(status.starts_with("Error: ")) << status;
        EXPECT_FALSE(fs::exists(backup));
    }
    if (status.starts_with("Error: ")) {
        EXPECT_EQ(read_file(archive), original);
    } else {
        EXPECT_EQ(status, clean_mission_text(mission_text, std::nullopt).status);
        EXPECT_EQ(read_archive(archive).at("mission").data, radical_text_with_crlf(mission_text));
    }
    EXPECT_EQ(entries_in(dir.path()), readable ? 2u : 1u);  // no replacement file left behind
}

INSTANTIATE_TEST_SUITE_P(
    MissionArchiveOnWindows, ReplaceWhileOpen,
    ::testing::Values(OpenHandleCase{"Nothing", 0}, OpenHandleCase{"Read", FILE_SHARE_READ},
                      OpenHandleCase{"ReadDelete", FILE_SHARE_READ | FILE_SHARE_DELETE},
                      OpenHandleCase{"ReadWriteDelete",
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE}),
    [](const auto& info) { return std::string(info.param.name); });
#else
TEST(MissionArchiveOnWindows, ReplacesTheArchiveWholeOrLeavesItIntactWhileOpen) { WINDOWS_ONLY(); }
#endif

}  // namespace
}  // namespace quenwick
