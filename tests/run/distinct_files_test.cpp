#include "run/distinct_files.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "cleaning/archive/backup_copy.hpp"
#include "platform/utf8_path.hpp"
#include "support/test_support.hpp"

namespace quenwick::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

fs::path archive_of(const fs::path& backup) { return archive_of_backup(backup); }

// A file is known by what it is, not by how it is named: the same path twice, a path spelt
// otherwise, and a link in another folder are one file; a path that names nothing is kept for
// its handling to say so.
TEST(DistinctFiles, KeepsTheFirstMentionOfEachFile) {
    TempDir dir;
    fs::create_directory(dir / "other");
    write_file(dir / "a.miz", "a");
    write_file(dir / "b.miz", "b");
    std::error_code linked;
    fs::create_symlink(dir / "a.miz", dir / "other" / "link.miz", linked);
    if (linked) GTEST_SKIP() << "no symbolic links here: " << linked.message();

    const fs::path spelt_otherwise = dir / "other" / ".." / "a.miz";
    const DistinctFiles distinct =
        distinct_files({dir / "a.miz", dir / "b.miz", dir / "gone.miz", spelt_otherwise,
                        dir / "other" / "link.miz", dir / "gone.miz", dir / "b.miz"});

    EXPECT_THAT(distinct.paths,
                ElementsAre(dir / "a.miz", dir / "b.miz", dir / "gone.miz", dir / "gone.miz"));
    ASSERT_EQ(distinct.repeats.size(), 3u);
    EXPECT_EQ(distinct.repeats[0].path, spelt_otherwise);
    EXPECT_EQ(distinct.repeats[1].earlier, dir / "a.miz");
    EXPECT_EQ(repeat_line(distinct.repeats[1]),
              "Passed over: '" + path_to_utf8(dir / "other" / "link.miz") +
                  "' is the same file as '" + path_to_utf8(dir / "a.miz") +
                  "', earlier in this run.");
    EXPECT_EQ(repeat_line(distinct.repeats[2]),
              "Passed over: 'b.miz' is the same file as 'b.miz', earlier in this run.");
    EXPECT_THAT(distinct_files({}).paths, IsEmpty());
}

// A backup stands for its archive: two backups that would both be restored into one file (an
// archive and a link to it) are one, and so are two names of one backup whose archive is gone.
TEST(DistinctFiles, ABackupIsTheSameAsAnotherWhenEitherFileIs) {
    TempDir dir;
    write_file(dir / "a.miz", "cleaned");
    write_file(dir / "a.miz.backup", "original");
    write_file(dir / "link.miz.backup", "another original");
    write_file(dir / "gone.miz.backup", "its archive is gone");
    std::error_code linked;
    fs::create_symlink(dir / "a.miz", dir / "link.miz", linked);
    if (linked) GTEST_SKIP() << "no symbolic links here: " << linked.message();
    fs::create_hard_link(dir / "gone.miz.backup", dir / "again.miz.backup", linked);
    if (linked) GTEST_SKIP() << "no hard links here: " << linked.message();

    const DistinctFiles distinct =
        distinct_files({dir / "a.miz.backup", dir / "gone.miz.backup", dir / "link.miz.backup",
                        dir / "again.miz.backup"},
                       archive_of);

    EXPECT_THAT(distinct.paths, ElementsAre(dir / "a.miz.backup", dir / "gone.miz.backup"));
    ASSERT_EQ(distinct.repeats.size(), 2u);
    EXPECT_EQ(distinct.repeats[0].earlier, dir / "a.miz.backup");
    EXPECT_EQ(distinct.repeats[1].earlier, dir / "gone.miz.backup");
}

}  // namespace
}  // namespace quenwick::test
