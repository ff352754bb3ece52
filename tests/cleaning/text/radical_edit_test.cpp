/*
 * Tests the radical edit, which empties each requiredModules table whose closing brace it can
 * find, leaving a line feed and four spaces before that brace. Ordinary texts are held byte for
 * byte to the regular-expression reference. Texts where Lua reads braces, strings or comments
 * differently from that pattern are held to hand-written results and to the plain model. Random
 * token mixtures are held to the model alone. Every text goes through the helper radical, so each
 * case also checks that the copying edit and both in-place runs agree. Two tests build texts of a
 * hundred thousand heads whose tables never close.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>

#include "cleaning/text/mission_text.hpp"
#include "mission_text_model.hpp"
#include "regex_reference.hpp"
#include "support/case_names.hpp"
#include "support/mission_samples.hpp"

namespace quenwick {
namespace {

// The edit on a copy, checked against the same edit made in the text's own memory, both with
// no room to grow and with room (where a text that grows is moved up within its memory).
std::string radical(const std::string& text) {
    // With no mod list the edit takes the radical path. The expectations require a change and the
    // fixed status for every input, even the empty text and a text without a block, because the
    // reference reports them the same way.
    const CleanResult result = clean_mission_text(text, std::nullopt);
    EXPECT_TRUE(result.modified);
    EXPECT_EQ(result.status, "All mods removed.");
    // The in-place variant must give the same text and status as the copying one, for the text
    // exactly as given.
    const CleanResult in_place = clean_mission_text_in_place(text, std::nullopt);
    EXPECT_EQ(in_place.text, result.text) << text;
    EXPECT_EQ(in_place.status, result.status);
    std::string roomy;
    // Reserving 64 spare bytes before assigning lets a text that the edit lengthens grow inside
    // its own buffer. For example, "{}," becomes "{\n    }," and grows from 3 to 8 bytes, so each
    // empty table adds 5.
    roomy.reserve(text.size() + 64);
    roomy.assign(text);
    // roomy is moved in, so the edit receives the string together with its reserved capacity. Only
    // the text is compared on this path.
    EXPECT_EQ(clean_mission_text_in_place(std::move(roomy), std::nullopt).text, result.text)
        << text;
    // Returns the copying edit's text, so callers can compare it and feed it back in.
    return result.text;
}

// An ordinary case: its text's radical edit must equal what the regular expression gives. The name
// serves only for printing and for the test's name.
struct Ordinary {
    std::string name;
    std::string text;
};

// GoogleTest finds this overload by argument lookup, so failure messages show the short case name
// instead of a long mission text.
void PrintTo(const Ordinary& c, std::ostream* os) { *os << c.name; }

// Ordinary missions: the edit gives what the regular expression gives, byte for byte.
class RadicalOnOrdinaryText : public testing::TestWithParam<Ordinary> {};

TEST_P(RadicalOnOrdinaryText, GivesWhatThePatternGives) {
    // radical also checks on its own that the three edit paths agree.
    const std::string edited = radical(GetParam().text);
    EXPECT_EQ(edited, reference::radical(GetParam().text));
    // Editing the edited text must change nothing. An emptied body is only a line feed and four
    // spaces before "},", so a second pass rewrites it to the same bytes.
    EXPECT_EQ(radical(edited), edited);
}

// The "empty tables" case puts several "{}" tables in a row, so the text grows at each one and the
// in-place run with no spare room must still match.
INSTANTIATE_TEST_SUITE_P(
    Cases, RadicalOnOrdinaryText,
    testing::Values(
        Ordinary{"mission", samples::mission}, Ordinary{"empty text", ""},
        Ordinary{"no block", "[\"date\"] = \n{\n\t[\"Day\"] = 1,\n},\n"},
        Ordinary{"key in another case", "[\"RequiredModules\"] = {[\"A\"] = \"A\",},\n"},
        Ordinary{"value that is no table", "[\"requiredModules\"] = nil,\n[\"x\"] = {},\n"},
        Ordinary{"brace in a string value", "[\"requiredModules\"] = \"{\",\n"},
        Ordinary{"no equals sign", "[\"requiredModules\"] {},\n"},
        Ordinary{"table never closed", "[\"requiredModules\"] = {\n\t[\"A\"] = \"A\",\n"},
        Ordinary{"one-line empty table", "\t[\"requiredModules\"] = {},\n"},
        Ordinary{"empty tables, which the edit makes longer",
                 "[\"requiredModules\"]={},[\"requiredModules\"]={},\n[\"requiredModules\"] = "
                 "{[\"A\"]=\"A\",},\n[\"requiredModules\"]={ },"},
        Ordinary{"one-line table without white space",
                 "[\"requiredModules\"]={[\"A\"]=\"A\",[\"B\"]=\"B\",},"},
        Ordinary{"already emptied", "[\"requiredModules\"] = {\n    },\n"},
        Ordinary{"every kind of ASCII white space",
                 "[\"requiredModules\"] \t\n\v\f\r= \t\n\v\f\r{ \t\n\v\f\r[\"A\"] = \"A\",\n},\n"},
        Ordinary{"several blocks",
                 "[\"requiredModules\"] = {[\"A\"] = \"A\",},\n[\"x\"] = 1,\n"
                 "[\"requiredModules\"] = \n\t{\n\t\t[\"B\"] = \"B\",\n\t},\n"},
        Ordinary{"commented-out entry and a minus sign",
                 "[\"requiredModules\"] = \n{\n\t--[\"VSN_F4\"] = \"VSN_F4\",\n\t[\"A\"] = -1,\n}, "
                 "-- end\n"},
        Ordinary{"tail at the very end", "[\"requiredModules\"] = {[\"A\"] = \"A\"},"}),
    [](const testing::TestParamInfo<Ordinary>& info) { return test::case_name(info.param.name); });

// A case where the pattern and Lua part ways. It carries its expected text, since the reference
// cannot supply one.
struct Divergent {
    std::string name;
    std::string text;
    std::string edited;
};

// Prints only the name, as for Ordinary.
void PrintTo(const Divergent& c, std::ostream* os) { *os << c.name; }

// Where the pattern's reading is not Lua's: the table's own closing brace is not the first "},"
// after the head, or the head, a brace or "}," stands in a string or a comment. Heads are found
// only in code, and each table is emptied up to its own closing brace and no further.
class RadicalOnTrickyText : public testing::TestWithParam<Divergent> {};

TEST_P(RadicalOnTrickyText, EmptiesExactlyTheTable) {
    // The same expectation is held against the real edit and the plain model. The model is
    // therefore checked here before the random tests lean on it.
    EXPECT_EQ(radical(GetParam().text), GetParam().edited);
    EXPECT_EQ(model::radical(GetParam().text).text, GetParam().edited);
}

// Where no table can be closed, such as an unterminated string, a comment to the end or a long
// comment never closed, the expected text equals the input. In "open table before a closed one"
// only the second head's table, which has its own brace, is emptied.
INSTANTIATE_TEST_SUITE_P(
    Cases, RadicalOnTrickyText,
    testing::Values(
        Divergent{"closing brace without a comma",
                  "[\"a\"] = {\n\t[\"requiredModules\"] = {\n\t\t[\"A\"] = \"A\",\n\t}\n},\n"
                  "[\"b\"] = {\n\t[\"x\"] = 1,\n},\n",
                  "[\"a\"] = {\n\t[\"requiredModules\"] = {\n    }\n},\n"
                  "[\"b\"] = {\n\t[\"x\"] = 1,\n},\n"},
        Divergent{"closing brace without a comma at the end",
                  "[\"requiredModules\"] = {[\"A\"] = \"A\"}", "[\"requiredModules\"] = {\n    }"},
        Divergent{"closing brace inside a string",
                  "[\"requiredModules\"] = { [\"A\"] = \"x},y\", },\n",
                  "[\"requiredModules\"] = {\n    },\n"},
        Divergent{"escaped quote in a string",
                  "[\"requiredModules\"] = { [\"A\"] = \"a\\\"},\\\\\", },\n",
                  "[\"requiredModules\"] = {\n    },\n"},
        Divergent{"opening brace inside a string",
                  "[\"requiredModules\"] = { [\"A\"] = \"{\" }\n[\"b\"] = {},\n",
                  "[\"requiredModules\"] = {\n    }\n[\"b\"] = {},\n"},
        Divergent{"nested table", "[\"requiredModules\"] = { [\"A\"] = { [\"v\"] = 1, }, },\nx",
                  "[\"requiredModules\"] = {\n    },\nx"},
        Divergent{"closing brace inside a comment",
                  "[\"requiredModules\"] = {\n\t-- }, was here\n\t[\"A\"] = \"A\",\n},\n",
                  "[\"requiredModules\"] = {\n    },\n"},
        Divergent{"unterminated string", "[\"requiredModules\"] = { [\"A\"] = \"A, },\n",
                  "[\"requiredModules\"] = { [\"A\"] = \"A, },\n"},
        Divergent{"comment running to the end", "[\"requiredModules\"] = { -- },",
                  "[\"requiredModules\"] = { -- },"},
        Divergent{"open table before a closed one",
                  "[\"requiredModules\"] = { [\"A\"] = \"A\",\n[\"requiredModules\"] = { [\"B\"] = "
                  "\"B\" },\n",
                  "[\"requiredModules\"] = { [\"A\"] = \"A\",\n[\"requiredModules\"] = {\n    "
                  "},\n"},
        Divergent{"open table around a closed one",
                  "[\"requiredModules\"] = {\n\t[\"requiredModules\"] = { [\"A\"] = \"A\" },\n",
                  "[\"requiredModules\"] = {\n\t[\"requiredModules\"] = {\n    },\n"},
        Divergent{"head in a comment inside an open table",
                  "[\"requiredModules\"] = {\n-- [\"requiredModules\"] = { \"\n\" }\n",
                  "[\"requiredModules\"] = {\n-- [\"requiredModules\"] = { \"\n\" }\n"},
        Divergent{
            "head in a line comment",
            "mission = {\n\t-- [\"requiredModules\"] = { [\"X\"] = \"X\", },\n\t[\"d\"] = {},\n}\n",
            "mission = {\n\t-- [\"requiredModules\"] = { [\"X\"] = \"X\", },\n\t[\"d\"] = "
            "{},\n}\n"},
        Divergent{
            "live head after one in a line comment",
            "-- [\"requiredModules\"] = { [\"C\"] = \"C\" },\n[\"requiredModules\"] = {[\"A\"] = "
            "\"A\",},\n",
            "-- [\"requiredModules\"] = { [\"C\"] = \"C\" },\n[\"requiredModules\"] = {\n    },\n"},
        Divergent{"three dashes open a line comment, not a long one",
                  "---[[\n[\"requiredModules\"] = {\"A\"},\n]]",
                  "---[[\n[\"requiredModules\"] = {\n    },\n]]"},
        Divergent{"head in a long comment",
                  "--[[ [\"requiredModules\"] = { ]]\n[\"requiredModules\"] = {[\"A\"]=\"A\",},\n",
                  "--[[ [\"requiredModules\"] = { ]]\n[\"requiredModules\"] = {\n    },\n"},
        Divergent{"head in a long comment of level two",
                  "--[==[ ]] [\"requiredModules\"] = {} ]=] ]==][\"requiredModules\"] = {\"A\"},",
                  "--[==[ ]] [\"requiredModules\"] = {} ]=] ]==][\"requiredModules\"] = {\n    },"},
        Divergent{"long comment never closed", "--[[ ]=] [\"requiredModules\"] = {\"A\"},",
                  "--[[ ]=] [\"requiredModules\"] = {\"A\"},"},
        Divergent{"head in a single-quoted string",
                  "x = '[\"requiredModules\"] = {', [\"requiredModules\"] = { [\"A\"] = \"A\" },",
                  "x = '[\"requiredModules\"] = {', [\"requiredModules\"] = {\n    },"},
        Divergent{"head in a long string",
                  "x = [[\n[\"requiredModules\"] = {\n]], y = [=[[\"requiredModules\"] = {]=],\n",
                  "x = [[\n[\"requiredModules\"] = {\n]], y = [=[[\"requiredModules\"] = {]=],\n"},
        Divergent{"braces in long strings in a body",
                  "[\"requiredModules\"] = { [[ }, ]], [\"A\"] = [=[ { ]] ]=], },\nx",
                  "[\"requiredModules\"] = {\n    },\nx"},
        Divergent{"single-quoted strings in a body",
                  "[\"requiredModules\"] = { ['A'] = '}', [\"B\"] = '\"{\\'', },\nx",
                  "[\"requiredModules\"] = {\n    },\nx"},
        Divergent{"continued string in a body",
                  "[\"requiredModules\"] = {\n\t[\"A\"] = \"Gaza Strip\\\n}, -- Heli only "
                  "!\\\n\",\n},\nx",
                  "[\"requiredModules\"] = {\n    },\nx"},
        Divergent{"string broken by a raw line feed in a body",
                  "[\"requiredModules\"] = {\n\t[\"A\"] = \"A, }\n},\nx",
                  "[\"requiredModules\"] = {\n    },\nx"},
        Divergent{"long comment never closed in a body", "[\"requiredModules\"] = { --[[ },\n}, ",
                  "[\"requiredModules\"] = { --[[ },\n}, "},
        Divergent{"head inside an emptied table",
                  "[\"requiredModules\"] = { [\"requiredModules\"] = {}, },\n",
                  "[\"requiredModules\"] = {\n    },\n"},
        Divergent{"unicode white space in the head",
                  "[\"requiredModules\"]\xE3\x80\x80=\xC2\xA0\xE2\x80\xA8{[\"A\"] = \"A\",},\n",
                  "[\"requiredModules\"]\xE3\x80\x80=\xC2\xA0\xE2\x80\xA8{\n    },\n"},
        Divergent{"invalid bytes", "\xFF[\"requiredModules\"] = {\"\xC3\",\x80},\xFE",
                  "\xFF[\"requiredModules\"] = {\n    },\xFE"}),
    [](const testing::TestParamInfo<Divergent>& info) { return test::case_name(info.param.name); });

// Random mixtures of the tokens that matter (heads, braces, quotes, escapes, line and long
// comments, long strings, line feeds), held to the plain model: this is where tables that never
// close, and heads inside strings or comments of other heads, meet.
TEST(RadicalOnTokenSoup, AgreesWithThePlainModel) {
    // Each token is a whole string, so a multi-byte sequence is never split. Joined at random, the
    // tokens form heads with and without spaces, bare keys without a brace, quotes with
    // backslashes, line and long comments, long strings of level zero and one, and continued
    // lines.
    const std::vector<std::string> tokens = {"[\"requiredModules\"] = {",
                                             "[\"requiredModules\"]={",
                                             "[\"requiredModules\"]",
                                             "{",
                                             "}",
                                             "},",
                                             ",",
                                             "\"",
                                             "\\",
                                             "--",
                                             "-",
                                             "\n",
                                             " ",
                                             "\xE3\x80\x80",
                                             "[\"A\"] = \"A\",",
                                             "x",
                                             "'",
                                             "[[",
                                             "]]",
                                             "[=[",
                                             "]=]",
                                             "--[[",
                                             "--[==[",
                                             "]==]",
                                             "\\\n",
                                             "="};
    // The fixed seed makes every round repeatable, so a failing text, which is printed, can be
    // rerun.
    std::mt19937 random(20261215);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        // Between 0 and 39 tokens, so the empty text is among the inputs.
        const int count = static_cast<int>(random() % 40);
        for (int t = 0; t < count; ++t) text += tokens[random() % tokens.size()];
        const model::RadicalModel expected = model::radical(text);
        // ASSERT stops at the first mismatch, so one bad text is reported instead of thousands.
        ASSERT_EQ(radical(text), expected.text) << text;
        // The second pass is required to change nothing only when the model says no table was left
        // open. Texts with an open table get just the first comparison.
        if (!expected.left_open) {
            ASSERT_EQ(radical(expected.text), expected.text) << text;
        }
    }
}

// Many tables that never close: each head's table is looked for once, not once per head.
TEST(RadicalOnTokenSoup, LeavesManyOpenTablesAlone) {
    std::string text;
    // The forms cycle: a live head opening a table, a head behind "--" that ends at the line feed,
    // and a head behind an opening quote that the line feed ends. No live table ever gets a
    // closing brace.
    for (int k = 0; k < 100000; ++k) {
        text += k % 3 == 0   ? "[\"requiredModules\"] = {\n"
                : k % 3 == 1 ? "--[\"requiredModules\"]={\"\n"
                             : "\"[\"requiredModules\"]={\n";
    }
    // With nothing closable, the edit must return the text unchanged.
    EXPECT_EQ(radical(text), text);
}

}  // namespace
}  // namespace quenwick
