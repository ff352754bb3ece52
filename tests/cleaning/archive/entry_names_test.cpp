/*
 * Table-driven checks of entry_path. Each NameCase gives a raw entry name, whether it is flagged
 * UTF-8, which rules apply, and the generic UTF-8 path expected, or none when no component is
 * left. The test turns the raw name into a path under those rules and compares its generic form.
 * The POSIX cases split only on "/". The Windows cases split on both separators, replace forbidden
 * characters with "_", and trim trailing dots and spaces.
 */
#include "cleaning/archive/entry_names.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quenwick {
namespace {

struct NameCase {
    std::string raw;
    bool utf8;
    bool windows;
    std::optional<std::string> expected;  // generic form, UTF-8; empty: no component is left
};

// Names each case by its rules, its encoding and its raw name, so that a failing parameter can be
// read in the test output.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << (c.windows ? "windows " : "posix ") << (c.utf8 ? "utf8 " : "cp437 ") << '"' << c.raw
        << '"';
}

class EntryPath : public testing::TestWithParam<NameCase> {};

TEST_P(EntryPath, ConfinesTheNameToTheWorkingDirectory) {
    const NameCase& c = GetParam();
#ifdef _WIN32
    if (!c.windows) GTEST_SKIP() << "a Windows build always takes the Windows rules";
#endif
    const PlatformRules rules =
        c.windows ? PlatformRules::windows_rules() : PlatformRules::posix_rules();
    const auto path = entry_path(c.raw, c.utf8, rules);
    // A case without an expected path checks only that the name is refused.
    if (!c.expected) {
        EXPECT_FALSE(path.has_value());
        return;
    }
    ASSERT_TRUE(path.has_value());
    EXPECT_TRUE(path->is_relative());
    // The generic form uses "/" on every platform, so the expectations are written with "/"; its
    // bytes are copied into a std::string to compare.
    const std::u8string generic = path->generic_u8string();
    EXPECT_EQ(std::string(generic.begin(), generic.end()), *c.expected);
}

using namespace std::string_literals;

// Here ".." is dropped rather than followed, so "a/../../b" gives "a/b", not "../b". An unflagged
// name is read as code page 437, so 0x84 becomes "\xC3\xA4". In a flagged name the invalid byte
// 0xFF becomes U+FFFD and a NUL becomes "_". The "s" suffix keeps that NUL in the string.
INSTANTIATE_TEST_SUITE_P(
    Posix, EntryPath,
    testing::Values(
        NameCase{"mission", false, false, "mission"},
        NameCase{"l10n/DEFAULT/dictionary", false, false, "l10n/DEFAULT/dictionary"},
        NameCase{"../evil", false, false, "evil"}, NameCase{"a/../../b", false, false, "a/b"},
        NameCase{"/etc/passwd", false, false, "etc/passwd"},
        NameCase{".//a/./b/.", false, false, "a/b"}, NameCase{"C:/x", false, false, "x"},
        NameCase{"c:x", false, false, "x"}, NameCase{"//server/share/x/y", false, false, "x/y"},
        // Only "/" separates here; "\" and ":" are ordinary characters.
        NameCase{"a\\b", false, false, "a\\b"}, NameCase{"..\\x", false, false, "..\\x"},
        NameCase{"ab:c?. ", false, false, "ab:c?. "}, NameCase{"...", false, false, "..."},
        NameCase{"\x84"
                 "rger.txt",
                 false, false, "\xC3\xA4rger.txt"},
        NameCase{"\xC3\xA4rger.txt", true, false, "\xC3\xA4rger.txt"},
        NameCase{"bad\xFF", true, false, "bad\xEF\xBF\xBD"}, NameCase{"a\0b"s, true, false, "a_b"},
        NameCase{"", false, false, std::nullopt}, NameCase{"/", false, false, std::nullopt},
        NameCase{"../..", false, false, std::nullopt}, NameCase{"./", false, false, std::nullopt},
        NameCase{"C:", false, false, std::nullopt},
        NameCase{"//server/share/", false, false, std::nullopt}));

// Trailing dots and spaces are trimmed from each component, so "dir. /file. . " gives "dir/file"
// and "..." is left empty and refused, while a leading space is kept. Prefixes such as "\\\\?\\C:"
// and "\\\\server\\share" are dropped with the drive.
INSTANTIATE_TEST_SUITE_P(Windows, EntryPath,
                         testing::Values(NameCase{"a\\b\\c.txt", false, true, "a/b/c.txt"},
                                         NameCase{"..\\..\\evil", false, true, "evil"},
                                         NameCase{"\\\\server\\share\\x", false, true, "x"},
                                         NameCase{"\\\\?\\C:\\x", false, true, "x"},
                                         NameCase{"C:\\Windows\\x", false, true, "Windows/x"},
                                         NameCase{"ab:c<d>e|f\"g?h*", false, true,
                                                  "ab_c_d_e_f_g_h_"},
                                         NameCase{"dir. /file. . ", false, true, "dir/file"},
                                         NameCase{" lead", false, true, " lead"},
                                         NameCase{"x/.../y", false, true, "x/y"},
                                         NameCase{"\xC3\xA4:", true, true, "\xC3\xA4_"},
                                         NameCase{"...", false, true, std::nullopt},
                                         NameCase{". ./ .\\..", false, true, std::nullopt},
                                         NameCase{"C:\\", false, true, std::nullopt}));

}  // namespace
}  // namespace quenwick
