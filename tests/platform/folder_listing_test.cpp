// Folders listed and removed whatever the length of their paths.
#include "platform/folders.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace quenwick {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

// A folder whose path passes 300 characters, made one level at a time; on Windows through the
// long form, which std::filesystem is given here as the program's users would not.
fs::path long_folder(const fs::path& root) {
    fs::path folder = root;
#ifdef _WIN32
    folder = fs::path(L"\\\\?\\" + fs::absolute(root).native());
#endif
    for (int level = 0; level < 4; ++level) {
        folder /= std::string(90, static_cast<char>('a' + level));
        fs::create_directory(folder);
    }
    return folder;
}

// The plain path of a folder made by long_folder.
fs::path plain(const fs::path& folder) {
    std::string text = folder.string();
    if (text.starts_with("\\\\?\\")) text.erase(0, 4);
    return fs::path(text);
}

TEST(FolderListing, ListsAndRemovesAFolderWhosePathPassesThreeHundredCharacters) {
    TempDir dir;
    const fs::path folder = long_folder(dir.path());
    write_file(folder / "a.miz", "a");
    write_file(folder / "b.miz.backup", "b");
    fs::create_directory(folder / "sub");
    write_file(folder / "sub" / "c.lua", "c");
    const fs::path given = plain(folder);
    ASSERT_GT(given.native().size(), 300u);

    std::error_code error;
    std::vector<FolderEntry> entries = list_folder(given, error);
    ASSERT_FALSE(error) << error.message();
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.path < b.path; });
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].path, given / "a.miz");
    EXPECT_TRUE(entries[0].regular_file);
    EXPECT_EQ(entries[1].path, given / "b.miz.backup");
    EXPECT_EQ(entries[2].path, given / "sub");
    EXPECT_TRUE(entries[2].folder);
    EXPECT_FALSE(entries[2].regular_file);

    remove_tree(plain(dir.path() / std::string(90, 'a')), error);
    EXPECT_FALSE(error) << error.message();
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(FolderListing, AFolderThatIsNotThereIsAnError) {
    TempDir dir;
    std::error_code error;
    EXPECT_TRUE(list_folder(dir / "absent", error).empty());
    EXPECT_TRUE(error);
    remove_tree(dir / "absent", error);  // nothing to remove is no failure
    EXPECT_FALSE(error);
    EXPECT_TRUE(list_folder(fs::path(), error).empty());
    EXPECT_TRUE(error);
}

}  // namespace
}  // namespace quenwick
