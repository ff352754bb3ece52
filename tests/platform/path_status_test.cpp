// Folders made and files looked at whatever the length of their paths: the folder given in its
// plain form, as a user's path or a working folder's entry comes, past 300 characters.
#include "platform/path_status.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/folders.hpp"
#include "support/test_support.hpp"

namespace quenwick {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Four levels of 90 letters under root, not yet made.
fs::path long_plain_folder(const fs::path& root) {
    fs::path folder = fs::absolute(root);
    for (int level = 0; level < 4; ++level) {
        folder /= std::string(90, static_cast<char>('a' + level));
    }
    return folder;
}

bool listed_in(const fs::path& folder, const fs::path& name) {
    std::error_code error;
    for (const FolderEntry& entry : list_folder(folder, error)) {
        if (entry.path.filename() == name) return true;
    }
    return false;
}

TEST(LongPaths, FoldersAreMadeAndFilesLookedAtPastThreeHundredCharacters) {
    TempDir dir;
    const fs::path folder = long_plain_folder(dir.path());
    ASSERT_GT(folder.native().size(), 300u);
    std::error_code error;
    create_folders(folder / "sub", error);
    ASSERT_FALSE(error) << error.message();
    EXPECT_TRUE(listed_in(folder, "sub"));
    create_folders(folder / "sub", error);  // already there: no failure
    EXPECT_FALSE(error) << error.message();
    EXPECT_TRUE(fs::is_directory(path_status(folder / "sub", error)));
    EXPECT_FALSE(error) << error.message();

    // A file there, through the platform's own listing's folder.
    const fs::path file = folder / "sub" / "a.miz";
    EXPECT_EQ(path_status(file, error).type(), fs::file_type::not_found);
    EXPECT_FALSE(error) << error.message();
    EXPECT_EQ(path_status(file, error, Links::not_followed).type(), fs::file_type::not_found);
    EXPECT_FALSE(error) << error.message();
    create_folders(folder / "sub" / "a.miz" / "x", error);
    EXPECT_FALSE(error) << error.message();  // folders, since none was in the way
    remove_tree(folder / "sub" / "a.miz", error);
    ASSERT_FALSE(error) << error.message();
#ifdef _WIN32
    test::write_file(fs::path(L"\\\\?\\" + file.native()), "seven b");
#else
    test::write_file(file, "seven b");
#endif
    const fs::file_status status = path_status(file, error);
    EXPECT_TRUE(fs::is_regular_file(status)) << error.message();
    EXPECT_NE(status.permissions() & fs::perms::owner_write, fs::perms::none);
    EXPECT_TRUE(fs::is_regular_file(path_status(file, error, Links::not_followed)));
    EXPECT_EQ(path_file_size(file, error), 7u);
    EXPECT_FALSE(error) << error.message();

    // A file in the way of a folder is a failure.
    create_folders(file / "below", error);
    EXPECT_TRUE(error);

    set_path_permissions(file, fs::perms::owner_read, error);
    EXPECT_FALSE(error) << error.message();
    EXPECT_EQ(path_status(file, error).permissions() & fs::perms::owner_write, fs::perms::none);
    set_path_permissions(file, fs::perms::owner_read | fs::perms::owner_write, error);
    EXPECT_FALSE(error) << error.message();
    EXPECT_NE(path_status(file, error).permissions() & fs::perms::owner_write, fs::perms::none);

    remove_tree(dir.path() / std::string(90, 'a'), error);
    EXPECT_FALSE(error) << error.message();
}

}  // namespace
}  // namespace quenwick
