/*
 * Tests restore_backup, which takes a path ending in ".miz.backup" in any case, copies that file
 * back over the archive named without the suffix, and returns a status line starting "Restored
 * from" or "Error:". The Restore fixture gives each test a fresh folder holding a.miz and its
 * backup. The restored archive carries the backup's bytes, times and mode, and the backup is kept.
 * A restore refuses while an ArchiveLock on the archive is held, and refuses to put an unreadable
 * backup over a readable archive. Every failure changes nothing, and on POSIX an unwritable
 * folder, a small limit given to the child runner, and a kill part-way through are run in child
 * processes.
 */
#include "cleaning/archive/backup_copy.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include "cleaning/archive/archive_lock.hpp"
#include "platform/utf8_path.hpp"
#include "support/test_support.hpp"
#include "zip/zip_writer.hpp"

#ifndef _WIN32
#include "support/child_process.hpp"
#endif

namespace quenwick {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;
using ::testing::HasSubstr;
using ::testing::StartsWith;

using namespace std::string_literals;
// The s suffix keeps the embedded NUL and what follows it; without it the constant would end at
// the NUL.
const std::string backup_bytes = "PK\x03\x04 the original archive\0\xFF"s;
// Longer than the backup, so a restore that wrote in place without truncating would leave a tail
// the byte compares catch.
const std::string cleaned_bytes = "PK\x03\x04 the cleaned archive, longer than the original";

std::size_t entries_in(const fs::path& folder) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Each test gets its own temporary folder; archive() and backup() are the two names every restore
// works on.
class Restore : public ::testing::Test {
protected:
    TempDir dir;
    fs::path archive() const { return dir / "a.miz"; }
    fs::path backup() const { return dir / "a.miz.backup"; }
    void write_pair() {
        write_file(archive(), cleaned_bytes);
        write_file(backup(), backup_bytes);
    }
};

TEST_F(Restore, PutsTheBackupBackWithItsTimesAndModeAndKeepsIt) {
    write_pair();
    // The mode is replaced outright, so the archive can only match it if the restore copies the
    // mode.
    fs::permissions(backup(),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                    fs::perm_options::replace);
#ifndef _WIN32
    const struct timespec times[2] = {{1000000000, 123456789}, {1200000000, 987654321}};
    ASSERT_EQ(::utimensat(AT_FDCWD, backup().c_str(), times, 0), 0);
#endif

    // The status names the backup by its file name only, not its full path.
    EXPECT_EQ(restore_backup(backup()), "Restored from a.miz.backup");

#ifndef _WIN32
    struct stat info {};
    ASSERT_EQ(::stat(archive().c_str(), &info), 0);
    EXPECT_EQ(info.st_atim.tv_sec, times[0].tv_sec);
    EXPECT_EQ(info.st_mtim.tv_nsec, times[1].tv_nsec);
#endif
    EXPECT_EQ(fs::last_write_time(archive()), fs::last_write_time(backup()));
    EXPECT_EQ(fs::status(archive()).permissions(), fs::status(backup()).permissions());
    EXPECT_EQ(read_file(archive()), backup_bytes);
    // The backup is kept, not moved into place.
    EXPECT_EQ(read_file(backup()), backup_bytes);
    EXPECT_EQ(entries_in(dir.path()), 2u);  // nothing left beside them

    // Again, and where the archive is gone: the same bytes come back.
    EXPECT_EQ(restore_backup(backup()), "Restored from a.miz.backup");
    // With the archive gone, the restore creates it again from the backup.
    fs::remove(archive());
    EXPECT_EQ(restore_backup(backup()), "Restored from a.miz.backup");
    EXPECT_EQ(read_file(archive()), backup_bytes);
}

TEST_F(Restore, TakesTheSuffixInAnyCaseAndNonAsciiNames) {
    // The suffix is matched in any case, and the archive's name keeps the case of the rest:
    // B.MIZ.BACKUP restores B.MIZ.
    const fs::path upper = dir / "B.MIZ.BACKUP";
    write_file(upper, backup_bytes);
    EXPECT_EQ(restore_backup(upper), "Restored from B.MIZ.BACKUP");
    EXPECT_EQ(read_file(dir / "B.MIZ"), backup_bytes);

    // path_from_utf8 builds the non-ASCII name the same way on each platform, and the status gives
    // it back in UTF-8.
    const fs::path named = dir.path() / path_from_utf8("Mission é 日本.miz.backup");
    write_file(named, backup_bytes);
    EXPECT_EQ(restore_backup(named), "Restored from Mission é 日本.miz.backup");
    EXPECT_EQ(read_file(dir.path() / path_from_utf8("Mission é 日本.miz")), backup_bytes);
}

// An archive that a cleaning has in hand is not restored under it; the lock is held by another
// thread, which is as foreign to the lock as another process.
TEST_F(Restore, AnArchiveBeingCleanedElsewhereIsLeftAsItIs) {
    write_pair();
    // held reports that the other thread has the lock; done keeps that thread holding it until the
    // main thread has tried its restore.
    std::promise<bool> held;
    std::promise<void> done;
    std::thread holder([&] {
        // The lock is taken on the canonical path while the restore is given a plain one; both
        // still meet on the same lock.
        const ArchiveLock lock(fs::weakly_canonical(archive()));
        held.set_value(lock.held());
        done.get_future().wait();
    });
    // Waiting here keeps the restore from running before the lock is taken, which would let the
    // test pass by chance.
    ASSERT_TRUE(held.get_future().get());
    EXPECT_EQ(restore_backup(backup()),
              "Error: 'a.miz' is being cleaned by another Quenwick process.");
    EXPECT_EQ(read_file(archive()), cleaned_bytes);
    done.set_value();
    holder.join();
    // Once the lock is released, the same restore goes through.
    EXPECT_EQ(restore_backup(backup()), "Restored from a.miz.backup");
}

// A cleaning that holds the archive may be renaming its backup to the first original: the
// restore looks for the backup under the lock, and so says that the archive is being cleaned,
// not that a backup which exists does not.
TEST_F(Restore, LooksForTheBackupUnderTheLock) {
    write_pair();
    std::promise<bool> held;
    std::promise<void> done;
    std::thread cleaning([&] {
        const ArchiveLock lock(archive());
        // The backup is renamed away only while the lock is held and renamed back before it is
        // released, so it is missing just during the window the restore must wait out.
        fs::rename(backup(), dir / "a.miz.original");
        held.set_value(lock.held());
        done.get_future().wait();
        fs::rename(dir / "a.miz.original", backup());
    });
    ASSERT_TRUE(held.get_future().get());
    // Had the restore looked for the backup before taking the lock, it would report a missing
    // backup instead.
    EXPECT_EQ(restore_backup(backup()),
              "Error: 'a.miz' is being cleaned by another Quenwick process.");
    done.set_value();
    cleaning.join();
    EXPECT_EQ(restore_backup(backup()), "Restored from a.miz.backup");
}

// An archive of one entry, made by our own writer.
std::string readable_archive(const fs::path& staging, const std::string& text) {
    fs::create_directories(staging);
    write_file(staging / "mission", text);
    {
        zip::Writer writer(staging / "made.miz");
        writer.add({"mission", staging / "mission", std::time(nullptr), 0100644});
        writer.finish();
    }
    const std::string bytes = read_file(staging / "made.miz");
    // The staging folder is removed, so only the archive and the backup count in the fixture's
    // folder.
    fs::remove_all(staging);
    return bytes;
}

// A backup that is not a readable archive (torn by a program that saved the archive while it
// was copied) is never put over an archive that is one, which no cleaning can have started from
// it; a readable backup is, and so is any backup where the archive is no readable archive either.
TEST_F(Restore, AnUnreadableBackupIsNeverPutOverAReadableArchive) {
    const std::string good = readable_archive(dir / "staging", "mission = {} -- the save\n");
    const std::string older = readable_archive(dir / "staging", "mission = {} -- the older one\n");
    std::string torn = older;
    // The entry's data starts after the 30-byte fixed local header and the name, with no extra
    // field from our writer; one byte further lands inside the compressed data.
    torn[30 + std::string("mission").size() + 1] ^= 0x55;  // in the mission's compressed data
    write_file(archive(), good);
    write_file(backup(), torn);

    const std::string status = restore_backup(backup());
    EXPECT_THAT(status, StartsWith("Error: the backup '" + path_to_utf8(backup()) +
                                   "' is not a readable archive ("));
    // The error names the backup, says why it cannot be read, and says the archive was left alone.
    EXPECT_THAT(status, HasSubstr("), and 'a.miz' is one; it was left as it is."));
    EXPECT_EQ(read_file(archive()), good);
    EXPECT_EQ(read_file(backup()), torn);
    EXPECT_EQ(entries_in(dir.path()), 2u);

    // When the archive is not readable either, even the torn backup is restored.
    write_file(archive(), "not an archive");
    EXPECT_EQ(restore_backup(backup()), "Restored from a.miz.backup");
    EXPECT_EQ(read_file(archive()), torn);
    write_file(archive(), good);
    // A readable backup over a readable archive is restored as usual.
    write_file(backup(), older);
    EXPECT_EQ(restore_backup(backup()), "Restored from a.miz.backup");
    EXPECT_EQ(read_file(archive()), older);
}

#ifndef _WIN32
// The link stays a link and the restore writes through it to its target, leaving nothing else
// beside the target.
TEST_F(Restore, ALinkInTheArchivesPlaceStaysAndItsTargetIsRestored) {
    fs::create_directory(dir / "store");
    write_file(dir / "store" / "real.miz", cleaned_bytes);
    fs::create_symlink("store/real.miz", archive());
    write_file(backup(), backup_bytes);

    EXPECT_EQ(restore_backup(backup()), "Restored from a.miz.backup");
    EXPECT_TRUE(fs::is_symlink(archive()));
    EXPECT_EQ(read_file(dir / "store" / "real.miz"), backup_bytes);
    EXPECT_EQ(entries_in(dir / "store"), 1u);
}
#endif

// One way a restore must fail: arrange sets up the folder, backup_name is the path handed to
// restore_backup, and status_start is what must follow "Error: ".
struct FailureCase {
    std::string name;
    std::function<void(const fs::path& dir)> arrange;  // a.miz.backup and a.miz as it wishes
    std::string backup_name;                           // what is given to restore_backup
    std::string status_start;                          // after "Error: "
};

// Lets gtest print a failing case by its name instead of the bytes of its function.
std::ostream& operator<<(std::ostream& out, const FailureCase& c) { return out << c.name; }

class RestoreFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(RestoreFailure, IsAnErrorThatNamesTheFileAndChangesNothing) {
    const FailureCase& c = GetParam();
    TempDir dir;
    c.arrange(dir.path());
    const fs::path given = dir / c.backup_name;
    // The archive's bytes are recorded only where it is a regular file; in the folder case the
    // entry count checks it stays.
    const std::optional<std::string> archive_before =
        fs::is_regular_file(dir / "a.miz") ? std::optional(read_file(dir / "a.miz")) : std::nullopt;
    const std::size_t entries_before = entries_in(dir.path());

    const std::string status = restore_backup(given);

    EXPECT_THAT(status, StartsWith("Error: " + c.status_start));
    // Every error names the folder the files are in.
    EXPECT_THAT(status, HasSubstr(path_to_utf8(dir.path())));
    if (archive_before) {
        EXPECT_EQ(read_file(dir / "a.miz"), *archive_before);
    }
    EXPECT_EQ(entries_in(dir.path()), entries_before);
}

const auto write_archive = [](const fs::path& dir) { write_file(dir / "a.miz", cleaned_bytes); };
const auto write_both = [](const fs::path& dir) {
    write_file(dir / "a.miz", cleaned_bytes);
    write_file(dir / "a.miz.backup", backup_bytes);
};

INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreFailure,
    ::testing::Values(FailureCase{"BackupMissing", write_archive, "a.miz.backup", "the backup '"},
                      FailureCase{"BackupIsAFolder",
                                  [](const fs::path& dir) {
                                      write_archive(dir);
                                      // A folder where the backup should be.
                                      fs::create_directory(dir / "a.miz.backup");
                                  },
                                  "a.miz.backup", "the backup '"},
                      FailureCase{"NotABackupName", write_both, "a.miz", "'"},
                      FailureCase{"ArchiveIsAFolder",
                                  [](const fs::path& dir) {
                                      // A folder in the archive's place, with a file inside that
                                      // must still be there afterwards.
                                      fs::create_directory(dir / "a.miz");
                                      write_file(dir / "a.miz" / "inside", "kept");
                                      write_file(dir / "a.miz.backup", backup_bytes);
                                  },
                                  "a.miz.backup", "'"},
                      FailureCase{"ReadOnlyArchive",
                                  [](const fs::path& dir) {
                                      write_both(dir);
                                      // All write bits are removed from the archive while the
                                      // backup stays readable.
                                      fs::permissions(dir / "a.miz",
                                                      fs::perms::owner_write |
                                                          fs::perms::group_write |
                                                          fs::perms::others_write,
                                                      fs::perm_options::remove);
                                  },
                                  "a.miz.backup", "'"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

#ifndef _WIN32

// ---- POSIX: an unwritable folder, a full disk, a killed process ---------------------------------

using test::in_child;

TEST_F(Restore, AnUnwritableFolderIsAnErrorAndLeavesTheArchive) {
    write_pair();
    // With the folder at 0555 no new file can be made in it, so the copy is refused with
    // permission denied.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);

    const std::string status = in_child([&] { return restore_backup(backup()); }, true);

    // Write permission is given back before any check, so the temporary folder can still be
    // removed even if a check fails.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    EXPECT_EQ(status, "Error: cannot copy '" + backup().string() + "' to '" + archive().string() +
                          "': " + make_error_code(std::errc::permission_denied).message());
    EXPECT_EQ(read_file(archive()), cleaned_bytes);
    EXPECT_EQ(entries_in(dir.path()), 2u);
}

// The fixed seed gives the same bytes on every run, so a failure can be repeated.
std::string random_bytes(std::size_t size) {
    std::mt19937_64 random(7);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

TEST_F(Restore, AFullDiskIsAnErrorAndLeavesTheArchive) {
    write_file(archive(), cleaned_bytes);
    write_file(backup(), random_bytes(1024 * 1024));

    const std::string status =
        in_child([&] { return restore_backup(backup()); }, false, 256 * 1024);

    EXPECT_THAT(status, StartsWith("Error: cannot copy '" + backup().string()));
    EXPECT_EQ(read_file(archive()), cleaned_bytes);
    EXPECT_EQ(entries_in(dir.path()), 2u);
}

TEST_F(Restore, AKillInTheMiddleLeavesTheOldOrTheRestoredArchive) {
    // 24 MiB makes the restore take long enough for kills at fractions of its time to land in the
    // middle of the copy.
    const std::string original = random_bytes(24 * 1024 * 1024);
    write_file(backup(), original);
    // Resets the archive, forks a child that restores and exits 0 only on "Restored from", and
    // either waits for it or kills it after the delay; it returns how long the run took.
    const auto restore_and_kill_after = [&](std::optional<std::chrono::microseconds> delay) {
        write_file(archive(), cleaned_bytes);
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = ::fork();
        if (pid == 0) {
            const std::string status = restore_backup(backup());
            ::_exit(status.starts_with("Restored from ") ? 0 : 1);
        }
        if (delay) {
            std::this_thread::sleep_for(*delay);
            ::kill(pid, SIGKILL);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Only an unkilled run must have succeeded; a killed child's status says nothing.
        if (!delay) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        return std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - start);
    };

    // The first run is left to finish; it proves the restore works and measures how long it takes.
    const auto whole_run = restore_and_kill_after(std::nullopt);
    ASSERT_EQ(read_file(archive()), original);
    for (int step = 1; step < 8; ++step) {
        SCOPED_TRACE("killed after " + std::to_string(step) + "/8 of a restore");
        // Kills at step eighths of the measured run: a run of 80 ms is killed after 10, 20 and so
        // on up to 70 ms.
        restore_and_kill_after(whole_run * step / 8);
        const std::string now = read_file(archive());
        // The archive is whole, either the old one or the restored one, never a mix or a truncated
        // copy.
        EXPECT_TRUE(now == cleaned_bytes || now == original) << "an archive of " << now.size();
        // A killed restore never touches the backup.
        EXPECT_EQ(read_file(backup()), original);
    }
}

#endif  // !_WIN32

}  // namespace
}  // namespace quenwick
