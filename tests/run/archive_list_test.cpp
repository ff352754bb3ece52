#include "run/archive_list.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/folders.hpp"
#include "platform/utf8_path.hpp"
#include "run/path_field.hpp"
#include "support/test_support.hpp"

namespace quenwick {
namespace {

struct Case {
    std::string label;
    std::string name;
    bool miz;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.label; }

class MizExtension : public ::testing::TestWithParam<Case> {};

TEST_P(MizExtension, IgnoresCase) { EXPECT_EQ(has_miz_extension(GetParam().name), GetParam().miz); }

INSTANTIATE_TEST_SUITE_P(
    Names, MizExtension,
    ::testing::Values(Case{"lower", "a.miz", true}, Case{"mixed", "b.MiZ", true},
                      Case{"extension_only", ".MIZ", true}, Case{"backup", "a.miz.backup", false},
                      Case{"no_dot", "amiz", false}, Case{"short", "miz", false},
                      Case{"trailing_space", "a.miz ", false},
                      // U+0130 lower-cases to "i" and a combining dot
                      Case{"dotted_capital_i", "a.m\xC4\xB0z", false}),
    [](const auto& info) { return info.param.label; });

// A walk through subfolders: each folder's entries in its listing's order, a subfolder's right
// after it, every kind of entry with the name taken.
TEST(ListTree, TakesSubfoldersTopDown) {
    namespace fs = std::filesystem;
    test::TempDir dir;
    test::write_file(dir / "a.miz", "");
    test::write_file(dir / "notes.txt", "");
    fs::create_directories(dir / "sub" / "deeper");
    test::write_file(dir / "sub" / "b.MIZ", "");
    test::write_file(dir / "sub" / "deeper" / "c.miz", "");
    fs::create_directory(dir / "x.miz");
    test::write_file(dir / "x.miz" / "inner.miz", "");

    std::error_code error;
    fs::path failed;
    const std::vector<fs::path> found = list_tree(dir.path(), has_miz_extension, error, failed);
    ASSERT_FALSE(error);
    std::vector<std::string> names;
    for (const fs::path& path : found) {
        names.push_back(path_to_utf8(fs::relative(path, dir.path()).generic_string()));
    }
    // Whatever the listing's order, a folder's own entries come before those of the next one.
    ASSERT_EQ(names.size(), 5u);
    for (const std::string name :
         {"a.miz", "sub/b.MIZ", "sub/deeper/c.miz", "x.miz", "x.miz/inner.miz"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    }
    EXPECT_LT(std::find(names.begin(), names.end(), "x.miz"),
              std::find(names.begin(), names.end(), "x.miz/inner.miz"));
    EXPECT_LT(std::find(names.begin(), names.end(), "sub/b.MIZ"),
              std::find(names.begin(), names.end(), "sub/deeper/c.miz"));

    const std::vector<fs::path> none = list_tree(dir / "nowhere", has_miz_extension, error, failed);
    EXPECT_TRUE(error);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(failed, dir / "nowhere");
}

// A folder whose path passes 300 characters, given in its plain form: its archives, and those of
// its subfolders, are all found (the C++ library of the Windows build lists none of them).
TEST(ListTree, FindsArchivesInAFolderWhosePathPassesThreeHundredCharacters) {
    namespace fs = std::filesystem;
    test::TempDir dir;
    fs::path folder = fs::absolute(dir.path());
    for (int level = 0; level < 4; ++level)
        folder /= std::string(90, static_cast<char>('a' + level));
    ASSERT_GT(folder.native().size(), 300u);
    std::error_code error;
    create_folders(folder / "sub", error);
    ASSERT_FALSE(error) << error.message();
#ifdef _WIN32
    const fs::path written(L"\\\\?\\" + folder.native());
#else
    const fs::path written = folder;
#endif
    test::write_file(written / "a.miz", "");
    test::write_file(written / "sub" / "b.miz", "");

    fs::path failed;
    const std::vector<fs::path> found = list_tree(folder, has_miz_extension, error, failed);
    ASSERT_FALSE(error) << error.message() << " in " << path_to_utf8(failed);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_TRUE(std::find(found.begin(), found.end(), folder / "a.miz") != found.end());
    EXPECT_TRUE(std::find(found.begin(), found.end(), folder / "sub" / "b.miz") != found.end());
    EXPECT_EQ(list_archives(folder, error), std::vector<fs::path>{folder / "a.miz"});
    EXPECT_FALSE(error) << error.message();
    EXPECT_EQ(list_archives(folder / "a.miz", error), std::vector<fs::path>{folder / "a.miz"});
}

// Under the Windows rules a path that names a file by a name Windows reads otherwise is said to
// be wrong, not taken for a file of no archive's name; a folder's path may end in a separator.
// Under the rules of Linux such names are names like any.
struct PathEnd {
    std::string label;
    std::string given;  // after the test's folder
    std::string made;   // the file made there (on Linux, under the given name itself)
    std::string wrong;  // the failure's text after "Error: The path '...' ", or none
};

void PrintTo(const PathEnd& c, std::ostream* out) { *out << c.label; }

class ArchivePathEnd : public ::testing::TestWithParam<PathEnd> {};

TEST_P(ArchivePathEnd, IsSaidToBeWrongUnderTheWindowsRules) {
    namespace fs = std::filesystem;
    const PathEnd& c = GetParam();
    test::TempDir dir;
    fs::create_directory(dir / "folder");
    test::write_file(dir / "folder" / "b.miz", "");
    if (!c.made.empty()) test::write_file(dir / c.made, "");
    const fs::path given = dir.path() / path_from_utf8(c.given);
#ifdef _WIN32
    const PlatformRules rules = PlatformRules::native();
#else
    const PlatformRules rules = PlatformRules::windows_rules();
#endif
    std::error_code error;
    const std::vector<fs::path> found = list_archives(given, error, rules);
    if (c.wrong.empty()) {
        EXPECT_FALSE(error) << error.message();
        EXPECT_EQ(found.size(), 1u);
        return;
    }
    EXPECT_TRUE(found.empty());
#ifdef _WIN32
    // The path field takes it, though Windows finds nothing there, for the run to say this.
    EXPECT_EQ(existing_path(path_to_utf8(given)), given);
#endif
    EXPECT_EQ(listing_failure_text(given, error),
              "Error: The path '" + path_to_utf8(given) + "' " + c.wrong + ".");
#ifndef _WIN32
    // The rules of Linux: a name like any, the file's own.
    EXPECT_FALSE(misnamed_file(given, PlatformRules::posix_rules()));
    list_archives(given, error, PlatformRules::posix_rules());
    EXPECT_FALSE(is_misnamed_file(error));
#endif
}

const std::string dropped = " which Windows drops from file names; give the name without it";

#ifdef _WIN32
#define MADE_AS(linux_name, windows_name) windows_name
#else
#define MADE_AS(linux_name, windows_name) linux_name
#endif

INSTANTIATE_TEST_SUITE_P(
    Ends, ArchivePathEnd,
    ::testing::Values(
        PathEnd{"dot", "a.miz.", MADE_AS("a.miz.", "a.miz"), "ends in a dot," + dropped},
        PathEnd{"space", "a.miz ", MADE_AS("a.miz ", "a.miz"), "ends in a space," + dropped},
        PathEnd{"dots_and_spaces", "a.miz. .", MADE_AS("a.miz. .", "a.miz"),
                "ends in a dot," + dropped},
        PathEnd{"backslash", "a.miz\\", "a.miz",
                "names a file but ends in a backslash, as only a folder may; give it without the "
                "backslash"},
        PathEnd{
            "slash", "a.miz/", "a.miz",
            "names a file but ends in a slash, as only a folder may; give it without the slash"},
        PathEnd{"plain_file", "a.miz", "a.miz", ""},
        PathEnd{"folder_with_separator", "folder/", "", ""}),
    [](const auto& info) { return info.param.label; });

}  // namespace
}  // namespace quenwick
