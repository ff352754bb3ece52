/*
 * Checks white_space_length and trim_white_space against tables of byte sequences, each case run
 * as a gtest parameter. The length test requires the whole character's byte count or zero, and
 * never a count for a form cut short by the end of the text. The trim cases require whole
 * characters to be removed from both ends and nothing from between words. The hex helper turns
 * each case's bytes into its test name and printed value, so that control and non-ASCII bytes stay
 * readable in a failure.
 */
#include "cleaning/text/white_space.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quenwick {
namespace {

// One case for white_space_length: the bytes of a single character and the count the function must
// give when they start the text.
struct Character {
    std::string bytes;
    std::size_t length;  // 0: not white space
};

// Test names and messages show the bytes in hexadecimal.
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Each byte becomes two upper-case hex digits, joined by underscores: bytes C2 A0 give
    // "C2_A0". The result is fit for a gtest parameter name, which takes only letters, digits and
    // underscores.
    for (const unsigned char c : bytes) {
        if (!out.empty()) out += '_';
        // c is an unsigned char, so a byte above 0x7F does not sign-extend into a negative index;
        // c >> 4 picks the high digit and c & 15 the low one.
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    // gtest accepts no empty parameter name, so the empty case is called "empty".
    return out.empty() ? "empty" : out;
}

// Lets gtest print a failing parameter in its hex form instead of as raw bytes.
void PrintTo(const Character& c, std::ostream* os) { *os << hex(c.bytes); }

class WhiteSpaceLength : public testing::TestWithParam<Character> {};

TEST_P(WhiteSpaceLength, CountsTheWholeCharacterOrNothing) {
    const Character& c = GetParam();
    // The appended "x" is not white space, so the count must stop at the character: "\xC2\xA0x"
    // must give 2, not 3.
    EXPECT_EQ(white_space_length(c.bytes + "x", 0), c.length);
    // A character cut short by the end of the text is no white space.
    if (c.bytes.size() > 1) {
        // Dropping the last byte leaves an incomplete form at the end of the text: "\xE2\x80\x80"
        // becomes two bytes, which must give 0, not 2.
        EXPECT_EQ(white_space_length(c.bytes.substr(0, c.bytes.size() - 1), 0), 0u);
    }
}

// Most near misses sit one value from a listed form, in their single byte or their last byte (\x1B
// beside \x1C, \x21 beside the space, \xC2\x84 beside \xC2\x85, \xE3\x80\x81 beside \xE3\x80\x80).
// The lone \x85 and \xA0 are the last bytes of two-byte forms with no lead byte. Every near miss
// must give 0.
INSTANTIATE_TEST_SUITE_P(
    EveryForm, WhiteSpaceLength,
    testing::Values(Character{"\t", 1}, Character{"\n", 1}, Character{"\v", 1}, Character{"\f", 1},
                    Character{"\r", 1}, Character{"\x1C", 1}, Character{"\x1F", 1},
                    Character{" ", 1}, Character{"\xC2\x85", 2}, Character{"\xC2\xA0", 2},
                    Character{"\xE1\x9A\x80", 3}, Character{"\xE2\x80\x80", 3},
                    Character{"\xE2\x80\x8A", 3}, Character{"\xE2\x80\xA8", 3},
                    Character{"\xE2\x80\xA9", 3}, Character{"\xE2\x80\xAF", 3},
                    Character{"\xE2\x81\x9F", 3}, Character{"\xE3\x80\x80", 3},
                    // near misses
                    Character{"\x08", 0}, Character{"\x0E", 0}, Character{"\x1B", 0},
                    Character{"\x21", 0}, Character{"\xC2\x84", 0}, Character{"\xC2\xA1", 0},
                    Character{"\xC0\xA0", 0}, Character{"\xE2\x80\x8B", 0},
                    Character{"\xE2\x80\xA7", 0}, Character{"\xE2\x81\x9E", 0},
                    Character{"\xE3\x80\x81", 0}, Character{"\xEF\xBB\xBF", 0},
                    Character{"\x85", 0}, Character{"\xA0", 0}),
    [](const testing::TestParamInfo<Character>& info) { return hex(info.param.bytes); });

// A position at or past the end gives 0. Position 1 of "a " finds the space, so the position
// indexes bytes from the start of the text.
TEST(WhiteSpaceLength, ReadsNothingPastTheEnd) {
    EXPECT_EQ(white_space_length("", 0), 0u);
    EXPECT_EQ(white_space_length(" ", 1), 0u);
    EXPECT_EQ(white_space_length("a ", 1), 1u);
}

// One trim case: the input and the exact text that must remain.
struct Trim {
    std::string given;
    std::string trimmed;
};

void PrintTo(const Trim& t, std::ostream* os) { *os << hex(t.given); }

class TrimWhiteSpace : public testing::TestWithParam<Trim> {};

// GetParam is called twice here, but it yields the same case both times.
TEST_P(TrimWhiteSpace, RemovesWhiteSpaceAtBothEndsOnly) {
    EXPECT_EQ(trim_white_space(GetParam().given), GetParam().trimmed);
}

// The literals are split where a hex escape would otherwise swallow a following hex letter
// ("\x80\x80" "A"). The cases of bytes that look like the end of a form require trimming from the
// end to find a complete character, not merely a matching last byte. "\xE2Mod\xC2\xA0\xE2" stays
// whole because the lone \xE2 at each end is not white space, so trimming stops before the inner
// pair.
INSTANTIATE_TEST_SUITE_P(
    Names, TrimWhiteSpace,
    testing::Values(Trim{"VPC_Objects", "VPC_Objects"}, Trim{"  VPC_Objects\t\n", "VPC_Objects"},
                    Trim{"\xE3\x80\x80Mod A\xC2\xA0", "Mod A"},
                    Trim{"\xE2\x80\xA8\xC2\x85 \xE1\x9A\x80Mod\xE2\x81\x9F\xE2\x80\x89\x1D", "Mod"},
                    Trim{"Mod\xE3\x80\x80"
                         "A",
                         "Mod\xE3\x80\x80"
                         "A"},
                    Trim{"", ""}, Trim{" \t\xE2\x80\x80\xC2\xA0 ", ""},
                    // Bytes that only look like the end of a white-space character stay.
                    Trim{"Mod\x80\x80", "Mod\x80\x80"}, Trim{"\xA0Mod\x85", "\xA0Mod\x85"},
                    Trim{"Mod\xE2\x80", "Mod\xE2\x80"},
                    Trim{"\xE2Mod\xC2\xA0\xE2", "\xE2Mod\xC2\xA0\xE2"},
                    // U+00E9 followed by U+00A0: only the second goes
                    Trim{"Mod\xC3\xA9\xC2\xA0", "Mod\xC3\xA9"}),
    [](const testing::TestParamInfo<Trim>& info) { return hex(info.param.given); });

}  // namespace
}  // namespace quenwick
