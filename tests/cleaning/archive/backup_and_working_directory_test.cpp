/*
 * Tests make_backup together with backup_path, which names the backup by adding ".backup" to the
 * archive's name. A backup replaces any file already in its place with a copy that carries the
 * archive's bytes, times and permissions, and leaves nothing else in the folder. A backup name too
 * long for a file name fails before anything is written. A failed copy throws FileFailure naming
 * both paths, and a folder in either place is left as it is.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "cleaning/archive/backup_copy.hpp"
#include "cleaning/archive/file_failure.hpp"
#include "support/test_support.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace quenwick {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

// Counts what is in the folder, so each test can prove no temporary or half-made file was left
// behind.
std::size_t entries_in(const fs::path& folder) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(Backup, ReplacesTheBackupWithACopyThatCarriesTimesAndPermissions) {
    TempDir dir;
    const fs::path archive = dir / "a.miz";
    // The bytes hold a NUL and a 0xFF, so the length 21 is given; without it the string would stop
    // at the NUL and bytes after it would go untested.
    write_file(archive, std::string("PK\x03\x04 archive bytes\0\xFF", 21));
    // The old backup is longer than the archive, so a copy that wrote over it without truncating
    // would leave its tail and fail the byte compare at the end.
    write_file(dir / "a.miz.backup", "an older and longer backup");
    fs::permissions(archive,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#ifndef _WIN32
    // Both times carry nanoseconds, so the check fails if the copy keeps only whole seconds.
    const struct timespec times[2] = {{1000000000, 123456789}, {1200000000, 987654321}};
    ASSERT_EQ(::utimensat(AT_FDCWD, archive.c_str(), times, 0), 0);
#endif
    make_backup(archive, backup_path(archive));

    // The times first: reading the backup would touch its access time.
#ifndef _WIN32
    struct stat info {};
    ASSERT_EQ(::stat((dir / "a.miz.backup").c_str(), &info), 0);
    EXPECT_EQ(info.st_atim.tv_sec, times[0].tv_sec);
    EXPECT_EQ(info.st_atim.tv_nsec, times[0].tv_nsec);
    // Only the nanoseconds of the write time are checked here; the whole value is compared through
    // last_write_time below.
    EXPECT_EQ(info.st_mtim.tv_nsec, times[1].tv_nsec);
#endif
    EXPECT_EQ(fs::last_write_time(dir / "a.miz.backup"), fs::last_write_time(archive));
    EXPECT_EQ(fs::status(dir / "a.miz.backup").permissions(), fs::status(archive).permissions());
    EXPECT_EQ(read_file(dir / "a.miz.backup"), read_file(archive));
    EXPECT_EQ(entries_in(dir.path()), 2u);  // nothing left beside them
}

// An archive whose name is close to the limit has a backup name past it: that is said, and said
// before anything is written beside the archive.
TEST(Backup, ANameLongerThanFileNamesMayBeIsSaid) {
    TempDir dir;
    // 246 characters plus ".miz" make 250, and the added ".backup" makes 257, past the 255 a file
    // name may have.
    const fs::path archive = dir / (std::string(246, 'n') + ".miz");  // 250 characters
    write_file(archive, "bytes");
    try {
        make_backup(archive, backup_path(archive));
        FAIL() << "no failure";
    } catch (const FileFailure& e) {
        EXPECT_NE(std::string(e.what()).find(": the backup's name would be longer than the 255 "
                                             "characters a file name may have"),
                  std::string::npos)
            << e.what();
    }
    // The archive itself is untouched, and the count of one shows no backup or temporary file was
    // created.
    EXPECT_EQ(read_file(archive), "bytes");
    EXPECT_EQ(entries_in(dir.path()), 1u);
}

TEST(Backup, SaysWhatCouldNotBeCopied) {
    TempDir dir;
    // The source is a folder, so the copy fails with the system's is-a-directory message, and the
    // failure names both source and target.
    fs::create_directory(dir / "x.miz");
    try {
        make_backup(dir / "x.miz", dir / "x.miz.backup");
        FAIL() << "no failure";
    } catch (const FileFailure& e) {
        const fs::path expected_source = dir / "x.miz";
        EXPECT_EQ(std::string(e.what()),
                  "cannot copy '" + expected_source.string() + "' to '" + expected_source.string() +
                      ".backup': " + make_error_code(std::errc::is_a_directory).message());
    }
    // A folder in the backup's place stays, and no half-made copy is left beside it.
    write_file(dir / "y.miz", "bytes");
    fs::create_directory(dir / "y.miz.backup");
    EXPECT_THROW(make_backup(dir / "y.miz", dir / "y.miz.backup"), FileFailure);
    EXPECT_TRUE(fs::is_directory(dir / "y.miz.backup"));
    EXPECT_THROW(make_backup(dir / "absent.miz", dir / "absent.miz.backup"), FileFailure);
    // x.miz, y.miz and the y.miz.backup folder make three; no x.miz.backup or absent.miz.backup
    // appeared.
    EXPECT_EQ(entries_in(dir.path()), 3u);
}

}  // namespace
}  // namespace quenwick
