/*
 * Checks how the mission text file is read and written, and the UTF-8 check beneath it.
 * read_mission_file turns each line end into LF, keeps a leading byte order mark, and throws
 * FileFailure for text that is not UTF-8 or a missing file. with_line_end turns LF into the given
 * line end. The UTF-8 cases fix the reported offset and check that the repair yields valid text.
 */
#include "cleaning/archive/mission_file.hpp"

#include <gtest/gtest.h>

#include "cleaning/archive/file_failure.hpp"
#include "support/test_support.hpp"
#include "zip/utf8_validity.hpp"

namespace quenwick {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

TEST(MissionFile, ReadsLineEndsAsLineFeedsAndKeepsTheByteOrderMark) {
    TempDir dir;
    // A lone CR, a CR LF and a CR before a CR LF all count as line ends, so "{\r\r\n" reads as
    // "{\n\n".
    write_file(dir / "mission", "\xEF\xBB\xBFmission = \r\n{\r\r\n\t[\"a\"] = \"\xC3\xA4\",\r}\r");
    EXPECT_EQ(read_mission_file(dir / "mission"),
              "\xEF\xBB\xBFmission = \n{\n\n\t[\"a\"] = \"\xC3\xA4\",\n}\n");
}

TEST(MissionFile, RefusesTextThatIsNotUtf8) {
    TempDir dir;
    // Byte 4, counted from zero, is 0xE4 after o, k, LF and M; it starts a sequence that the
    // following "r" does not continue.
    write_file(dir / "mission", "ok\nM\xE4rz\n");  // Latin-1
    try {
        read_mission_file(dir / "mission");
        FAIL() << "no failure";
    } catch (const FileFailure& e) {
        EXPECT_NE(std::string(e.what()).find("not valid UTF-8 at byte 4"), std::string::npos)
            << e.what();
    }
    EXPECT_THROW(read_mission_file(dir / "absent"), FileFailure);
}

TEST(MissionFile, GivesTheNativeLineEndAndAddsNoByteOrderMark) {
    EXPECT_EQ(with_line_end("a\n\nb\n", "\r\n"), "a\r\n\r\nb\r\n");
    EXPECT_EQ(with_line_end("\nfirst empty", "\r\n"), "\r\nfirst empty");
    EXPECT_EQ(with_line_end("\xEF\xBB\xBFx\n", "\n"), "\xEF\xBB\xBFx\n");
    EXPECT_EQ(with_line_end("", "\r\n"), "");
}

// Long texts, with and without a last line end, keep every line both ways.
TEST(MissionFile, LongTextsKeepEveryLine) {
    TempDir dir;
    std::string text;
    for (int i = 0; text.size() < 3000000; ++i) text += "line " + std::to_string(i) + "\n";
    // The second text ends without a line end, and none may be added in either direction.
    for (const std::string& t : {text, text + "no end"}) {
        std::string crlf;
        for (char c : t) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        const std::string converted = with_line_end(t, "\r\n");
        // EXPECT_TRUE keeps a failure from printing both multi-megabyte strings.
        EXPECT_TRUE(converted == crlf);
        write_file(dir / "mission", converted);
        EXPECT_TRUE(read_mission_file(dir / "mission") == t);
    }
}

struct Utf8Case {
    std::string bytes;
    std::optional<std::size_t> invalid_at;
};

class Utf8Validity : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Validity, FindsTheFirstInvalidByte) {
    EXPECT_EQ(zip::invalid_utf8_offset(GetParam().bytes), GetParam().invalid_at);
    // For invalid input only the validity of the repair is checked, not its bytes.
    const std::string repaired = zip::replace_invalid_utf8(GetParam().bytes);
    EXPECT_FALSE(zip::invalid_utf8_offset(repaired).has_value());
    if (!GetParam().invalid_at) {
        EXPECT_EQ(repaired, GetParam().bytes);
    }
}

// The offset is where the bad sequence starts, not the bad byte: "\xE2\x82" reports 0, and the
// surrogate after "x" reports 1.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8Validity,
    testing::Values(Utf8Case{"", std::nullopt}, Utf8Case{"a\xC3\xA4\xE2\x82\xAC", std::nullopt},
                    Utf8Case{"\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", std::nullopt},  // up to U+10FFFF
                    Utf8Case{"ab\x80", 2},            // lone continuation
                    Utf8Case{"\xC0\xAF", 0},          // overlong "/"
                    Utf8Case{"\xE0\x80\xAF", 0},      // overlong
                    Utf8Case{"x\xED\xA0\x80", 1},     // surrogate
                    Utf8Case{"\xF4\x90\x80\x80", 0},  // above U+10FFFF
                    Utf8Case{"\xE2\x82", 0},          // cut short
                    Utf8Case{"\xFF", 0}));

}  // namespace
}  // namespace quenwick
