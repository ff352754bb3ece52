// Two archives whose names differ only in case, "Op.miz" and "OP.miz", in a folder that tells them
// apart. Where opening a name there ignores case (Wine on a Linux folder, a network share), their
// backups would be one file: neither is backed up or cleaned, and no restore writes one into the
// other. Where it does not (Linux), each is cleaned with a backup of its own. The Wine run makes
// such folders (QUENWICK_TEST_CASE_FOLDER, and QUENWICK_TEST_LONG_CASE_FOLDER inside it, whose path
// passes 300 characters), since no program under Wine can.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "cleaning/archive/backup_copy.hpp"
#include "cleaning/archive/mission_archive.hpp"
#include "platform/folders.hpp"
#include "platform/utf8_path.hpp"
#include "support/test_support.hpp"
#include "zip/zip_writer.hpp"

namespace quenwick::test {
namespace {

namespace fs = std::filesystem;

std::string mission_requiring(const std::string& mod) {
    return "mission = \n{\n    [\"requiredModules\"] = \n    {\n        [\"" + mod + "\"] = \"" +
           mod + "\",\n    }, -- end of [\"requiredModules\"]\n}\n";
}

std::string archive_bytes(const std::string& mod, const fs::path& staging) {
    fs::create_directories(staging);
    write_file(staging / "mission", mission_requiring(mod));
    {
        zip::Writer writer(staging / "made.miz");
        writer.add({"mission", staging / "mission", std::time(nullptr), 0100644});
        writer.finish();
    }
    return read_file(staging / "made.miz");
}

// In a folder of a short path, and in one whose path passes 300 characters, where the folder must
// be listed through the platform for the clash to be seen.
class CaseClash : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        const bool long_path = GetParam();
#ifdef _WIN32
        const char* made =
            std::getenv(long_path ? "QUENWICK_TEST_LONG_CASE_FOLDER" : "QUENWICK_TEST_CASE_FOLDER");
        if (made == nullptr) GTEST_SKIP() << "needs a folder that lists Op.miz and OP.miz";
        folder_ = path_from_utf8(made);
        written_ = fs::path(L"\\\\?\\" + folder_.native());
        for (const char* name : {"Op.miz.backup", "OP.miz.backup"}) fs::remove(written_ / name);
#else
        folder_ = own_.path();
        for (int level = 0; long_path && level < 3; ++level) {
            folder_ /= std::string(100, static_cast<char>('l' + level));
        }
        fs::create_directories(folder_);
        written_ = folder_;
#endif
        ASSERT_EQ(folder_.native().size() > 300, long_path);
        op_ = archive_bytes("Op_Mod", own_ / "op");
        upper_ = archive_bytes("OP_Mod", own_ / "upper");
        // Under Wine the file listed under the exact name is the one opened.
        write_file(written_ / "Op.miz", op_);
        write_file(written_ / "OP.miz", upper_);
    }

    bool listed(const std::string& name) const {
        std::error_code error;
        for (const FolderEntry& entry : list_folder(folder_, error)) {
            if (entry.path.filename() == path_from_utf8(name)) return true;
        }
        return false;
    }

    TempDir own_;
    fs::path folder_;   // as the user gives it
    fs::path written_;  // the same, as the test's own file calls take it
    std::string op_;
    std::string upper_;
};

TEST_P(CaseClash, NeitherArchiveReplacesTheOthersBackup) {
    const std::string op_status = process_mission(folder_ / "Op.miz", std::nullopt);
    const std::string upper_status = process_mission(folder_ / "OP.miz", std::nullopt);
#ifdef _WIN32
    const std::string rest =
        "' have names that differ only in case, which this folder tells apart and Windows does "
        "not, so they would share one backup; it was left as it is. Rename one of them.";
    EXPECT_EQ(op_status, "Error: 'Op.miz' and 'OP.miz" + rest);
    EXPECT_EQ(upper_status, "Error: 'OP.miz' and 'Op.miz" + rest);
    EXPECT_EQ(read_file(written_ / "Op.miz"), op_);
    EXPECT_EQ(read_file(written_ / "OP.miz"), upper_);
    EXPECT_FALSE(listed("Op.miz.backup"));
    EXPECT_FALSE(listed("OP.miz.backup"));
#else
    EXPECT_EQ(op_status, "All mods removed.");
    EXPECT_EQ(upper_status, "All mods removed.");
    EXPECT_EQ(read_file(written_ / "Op.miz.backup"), op_);
    EXPECT_EQ(read_file(written_ / "OP.miz.backup"), upper_);
#endif
}

// A backup made before the second name appeared is restored into its own archive only.
TEST_P(CaseClash, ARestoreWritesNoArchiveFromAnothersBackup) {
    write_file(written_ / "Op.miz.backup", op_);
    ASSERT_TRUE(listed("Op.miz.backup"));
    const std::string status = restore_backup(folder_ / "OP.miz.backup");
#ifdef _WIN32
    EXPECT_EQ(status,
              "Error: cannot restore 'OP.miz': 'Op.miz.backup' beside it has a name that differs "
              "only in case, which this folder tells apart and Windows does not; it was left as "
              "it is. Rename one of them.");
#else
    EXPECT_EQ(status.substr(0, 7), "Error: ");  // there is no OP.miz.backup
#endif
    EXPECT_EQ(read_file(written_ / "OP.miz"), upper_);

    write_file(written_ / "Op.miz", "cleaned");
    EXPECT_EQ(restore_backup(folder_ / "Op.miz.backup"), "Restored from Op.miz.backup");
    EXPECT_EQ(read_file(written_ / "Op.miz"), op_);
    EXPECT_EQ(read_file(written_ / "OP.miz"), upper_);
    fs::remove(written_ / "Op.miz.backup");
}

INSTANTIATE_TEST_SUITE_P(Folders, CaseClash, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "long_path" : "short_path"; });

}  // namespace
}  // namespace quenwick::test
