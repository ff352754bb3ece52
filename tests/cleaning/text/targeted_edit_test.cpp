/*
 * Tests the targeted edit, which removes entries of the form ["name"] = "value" for each listed
 * mod and reports one status part per name. Ordinary texts are held to the regular-expression
 * reference. Tricky texts, with comments, strings, long brackets, non-ASCII white space or invalid
 * bytes, are held to hand-written results and to the plain model. Random token mixtures are held
 * to the model. The helper expect_cleaned is shared by both case tables: it runs the copying and
 * in-place edits and ties the modified flag to the status. Two further tests cover entries around
 * the middle of a very long text and one very long line.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cleaning/text/mission_text.hpp"
#include "mission_text_model.hpp"
#include "regex_reference.hpp"
#include "support/case_names.hpp"
#include "support/mission_samples.hpp"

namespace quenwick {
namespace {

using Names = std::vector<std::string>;

// A targeted case. mods is the list exactly as a caller gives it: untrimmed, with blanks and
// duplicates allowed. status is the whole expected message, parts joined by " | ".
struct Case {
    std::string name;
    std::string text;
    Names mods;
    std::string edited;  // for ordinary texts, what the pattern gives: left empty
    std::string status;
};

// Prints only the case name in failure messages.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

void expect_cleaned(const Case& c, const std::string& edited) {
    // Both the copying and the in-place edit must give the expected text and status.
    const CleanResult result = clean_mission_text(c.text, c.mods);
    EXPECT_EQ(result.text, edited);
    EXPECT_EQ(result.status, c.status);
    const CleanResult in_place = clean_mission_text_in_place(c.text, c.mods);
    EXPECT_EQ(in_place.text, edited);
    EXPECT_EQ(in_place.status, c.status);
    // modified must be true exactly when some part of the status says REMOVED. For example, "Mod
    // 'A': NOT FOUND | Mod 'B': REMOVED" counts as modified.
    EXPECT_EQ(result.modified, result.status.find(": REMOVED") != std::string::npos);
    // An edit that reports no change must leave the text as given, byte for byte.
    if (!result.modified) {
        EXPECT_EQ(result.text, c.text);
    }
}

// Ordinary missions: the edit gives what the regular expression gives, byte for byte.
class TargetedOnOrdinaryText : public testing::TestWithParam<Case> {};

TEST_P(TargetedOnOrdinaryText, GivesWhatThePatternGives) {
    // The table's status is checked against the reference first, so a wrong expectation shows
    // apart from a wrong edit.
    const CleanResult expected = reference::clean(GetParam().text, GetParam().mods);
    EXPECT_EQ(expected.status, GetParam().status);
    expect_cleaned(GetParam(), expected.text);
}

// Names are trimmed, blank ones skipped, and each is searched on the text the previous name left.
// That is why the duplicate name reports NOT FOUND on its second pass. A name's dot or other
// metacharacter matches only itself. With no hits, or no non-blank names at all, the status is the
// fixed none-found message.
INSTANTIATE_TEST_SUITE_P(
    Cases, TargetedOnOrdinaryText,
    testing::Values(
        Case{"both defaults present",
             samples::mission,
             {"VPC_Objects", "Civil_Objects"},
             "",
             "Mod 'VPC_Objects': REMOVED | Mod 'Civil_Objects': REMOVED"},
        Case{"one present, one absent",
             samples::mission,
             {"VPC_Objects", "Absent_Mod"},
             "",
             "Mod 'VPC_Objects': REMOVED | Mod 'Absent_Mod': NOT FOUND"},
        Case{"absent first",
             samples::mission,
             {"Absent_Mod", "Civil_Objects"},
             "",
             "Mod 'Absent_Mod': NOT FOUND | Mod 'Civil_Objects': REMOVED"},
        Case{"case matters",
             samples::mission,
             {"vpc_objects"},
             "",
             "None of the specified mods were found."},
        Case{"names trimmed, blanks skipped",
             samples::mission,
             {"", "  ", " \tVPC_Objects \n", "\t"},
             "",
             "Mod 'VPC_Objects': REMOVED"},
        Case{"empty list", samples::mission, {}, "", "None of the specified mods were found."},
        Case{"only blank names",
             samples::mission,
             {" ", ""},
             "",
             "None of the specified mods were found."},
        Case{"duplicate name",
             samples::mission,
             {"VPC_Objects", "VPC_Objects"},
             "",
             "Mod 'VPC_Objects': REMOVED | Mod 'VPC_Objects': NOT FOUND"},
        Case{"the dot is no wild card",
             "[\"ModXA\"] = \"ModXA\",\n",
             {"Mod.A"},
             "",
             "None of the specified mods were found."},
        Case{"the dot matches itself",
             "[\"ModXA\"] = \"ModXA\",\n[\"Mod.A\"] = \"Mod.A\",\n",
             {"Mod.A"},
             "",
             "Mod 'Mod.A': REMOVED"},
        Case{"every metacharacter",
             "[\"a(b)*+?[c]{2}|^$\\\\/\"] = \"x\",\n\t}",
             {"a(b)*+?[c]{2}|^$\\\\/"},
             "",
             "Mod 'a(b)*+?[c]{2}|^$\\\\/': REMOVED"},
        Case{"the last entry of a table",
             "\t{\n\t\t[\"A\"] = \"A\",\n\t\t[\"B\"] = \"B\",\n\t}, -- end\n",
             {"B"},
             "",
             "Mod 'B': REMOVED"},
        Case{"value on the next line",
             "{\n\t[\"A\"] = \n\t\t\"A\",\n\t[\"B\"] = 1,\n}",
             {"A"},
             "",
             "Mod 'A': REMOVED"},
        Case{"value spanning a line feed",
             "{\n\t[\"A\"] = \"A\nB\",\n}",
             {"A"},
             "",
             "None of the specified mods were found."},
        Case{"value that is no string",
             "[\"A\"] = 5,\n[\"A\"] = {\"A\"},\n[\"A\"] = nil,\n",
             {"A"},
             "",
             "None of the specified mods were found."},
        Case{
            "empty value, no comma, no line feed", "{[\"A\"]=\"\"}", {"A"}, "", "Mod 'A': REMOVED"},
        Case{"every kind of ASCII white space",
             "{[\"A\"] \t\v\f\r\n= \t\v\f\r\n\"A\", \t\v\f\r\n}",
             {"A"},
             "",
             "Mod 'A': REMOVED"},
        Case{"white space before the comma stays with it",
             "{[\"A\"] = \"A\" ,\n}",
             {"A"},
             "",
             "Mod 'A': REMOVED"},
        Case{"one-line table",
             "\t[\"requiredModules\"] = {[\"A\"] = \"A\",[\"B\"] = \"B\",},\n",
             {"A"},
             "",
             "Mod 'A': REMOVED"},
        Case{"entries anywhere, all of them",
             "[\"A\"] = \"A\",\n[\"t\"] = {\n\t[\"A\"] = \"other\",\n}, [\"A\"]=\"A\"",
             {"A"},
             "",
             "Mod 'A': REMOVED"},
        Case{"next name works on what the last left",
             "[\"A\"] = \"[\\\"B\\\"] = \\\"\",\n",
             {"B"},
             "",
             "None of the specified mods were found."},
        Case{"a key inside a matched value",
             "[\"A\"] = \"x[\"A\"] = \"y\",\n",
             {"A"},
             "",
             "Mod 'A': REMOVED"},
        Case{"a dash inside a value",
             "\t[\"x\"] = \"a--b\", [\"A\"] = \"A\",\n",
             {"A"},
             "",
             "Mod 'A': REMOVED"},
        Case{"a comment after the entry",
             "\t[\"A\"] = \"A\", -- why\n}",
             {"A"},
             "",
             "Mod 'A': REMOVED"}),
    [](const testing::TestParamInfo<Case>& info) { return test::case_name(info.param.name); });

// Texts where the edit and the pattern part ways, with what the edit must give.
class TargetedOnTrickyText : public testing::TestWithParam<Case> {};

TEST_P(TargetedOnTrickyText, GivesTheSoundResult) {
    // Tricky cases hold the edit and the model to the same text and status, so the model is
    // checked before the token soup relies on it.
    expect_cleaned(GetParam(), GetParam().edited);
    const CleanResult modelled = model::clean(GetParam().text, GetParam().mods);
    EXPECT_EQ(modelled.text, GetParam().edited);
    EXPECT_EQ(modelled.status, GetParam().status);
}

// Its last entry is commented out, and the closing line ends in a comment that names the table
// key. Neither of those may be touched, while the live entry above them may be.
const std::string commented_last = R"(	["requiredModules"] = 
	{
		["VPC_Objects"] = "VPC_Objects",
		--["VSN_F4"] = "VSN_F4",
	}, -- end of ["requiredModules"]
	["date"] = {},
)";

// Removal takes the entry, its comma and all white space after it, line feeds included. For
// example, "\t- [\"A\"] = \"A\",\n}" becomes "\t- }". An escaped backslash closes its string, so
// the "--" after "a\\\\\"" starts a real comment and the entry behind it stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, TargetedOnTrickyText,
    testing::Values(
        Case{"commented-out last entry",
             commented_last,
             {"VSN_F4"},
             commented_last,
             "None of the specified mods were found."},
        Case{"commented-out entry with a live one",
             commented_last,
             {"VSN_F4", "VPC_Objects"},
             "\t[\"requiredModules\"] = \n\t{\n\t\t--[\"VSN_F4\"] = \"VSN_F4\",\n\t}, -- end of "
             "[\"requiredModules\"]\n\t[\"date\"] = {},\n",
             "Mod 'VSN_F4': NOT FOUND | Mod 'VPC_Objects': REMOVED"},
        Case{"commented-out entry before a live one of the same mod",
             "{\n\t--[\"A\"] = \"A\",\n\t[\"A\"] = \"A\",\n}",
             {"A"},
             "{\n\t--[\"A\"] = \"A\",\n\t}",
             "Mod 'A': REMOVED"},
        Case{"comment after a value on the same line",
             "\t[\"x\"] = \"v\", -- [\"A\"] = \"A\",\n}",
             {"A"},
             "\t[\"x\"] = \"v\", -- [\"A\"] = \"A\",\n}",
             "None of the specified mods were found."},
        Case{"dashes inside a quoted value before an entry",
             "\t[\"x\"] = \"a -- b\", [\"A\"] = \"A\",\n}",
             {"A"},
             "\t[\"x\"] = \"a -- b\", }",
             "Mod 'A': REMOVED"},
        Case{"dashes after an escaped quote inside a value",
             "\t[\"x\"] = \"say \\\"--\\\"\", [\"A\"] = \"A\",\n}",
             {"A"},
             "\t[\"x\"] = \"say \\\"--\\\"\", }",
             "Mod 'A': REMOVED"},
        Case{"dashes after an escaped backslash ends a value",
             "\t[\"x\"] = \"a\\\\\" -- [\"A\"] = \"A\",\n}",
             {"A"},
             "\t[\"x\"] = \"a\\\\\" -- [\"A\"] = \"A\",\n}",
             "None of the specified mods were found."},
        Case{"a string left open on the line before",
             "\t[\"x\"] = \"open --\n\t[\"A\"] = \"A\",\n}",
             {"A"},
             "\t[\"x\"] = \"open --\n\t}",
             "Mod 'A': REMOVED"},
        Case{"a single dash is no comment",
             "\t- [\"A\"] = \"A\",\n}",
             {"A"},
             "\t- }",
             "Mod 'A': REMOVED"},
        Case{"comment at the start of the text",
             "--[\"A\"]=\"A\"",
             {"A"},
             "--[\"A\"]=\"A\"",
             "None of the specified mods were found."},
        Case{"unicode white space between the tokens",
             "{\n\t[\"A\"]\xE3\x80\x80=\xC2\xA0\xE2\x80\x83\"A\",\xE2\x80\xA8\xC2\x85\n\t[\"B\"] = "
             "\"B\",\n}",
             {"\xE3\x80\x80"
              "A\xC2\xA0"},
             "{\n\t[\"B\"] = \"B\",\n}",
             "Mod 'A': REMOVED"},
        Case{"a near miss of white space ends the match",
             "{[\"A\"] = \"A\",\xE2\x80\x8B\n}",
             {"A"},
             "{\xE2\x80\x8B\n}",
             "Mod 'A': REMOVED"},
        Case{"invalid bytes",
             "\xFF[\"\xC3\"] = \"\xFE\",\xC2\n",
             {"\xC3"},
             "\xFF\xC2\n",
             "Mod '\xC3': REMOVED"},
        Case{"an entry after dashes inside a continued string",
             "\t[\"x\"] = \"Gaza Strip\\\nHeli -- only\", [\"A\"] = \"A\",\n}",
             {"A"},
             "\t[\"x\"] = \"Gaza Strip\\\nHeli -- only\", }",
             "Mod 'A': REMOVED"},
        Case{"entries in long comments",
             "--[[\n[\"A\"] = \"A\",\n]]\n--[==[ ]] [\"A\"] = \"A\", ]=] ]==]\n[\"A\"] = \"A\",\n",
             {"A"},
             "--[[\n[\"A\"] = \"A\",\n]]\n--[==[ ]] [\"A\"] = \"A\", ]=] ]==]\n",
             "Mod 'A': REMOVED"},
        Case{"an entry after a long comment on its line",
             "\t--[[ x ]] [\"A\"] = \"A\",\n}",
             {"A"},
             "\t--[[ x ]] }",
             "Mod 'A': REMOVED"},
        Case{"entries in single-quoted and long strings",
             "x = '[\"A\"] = \"A\",', y = [[[\"A\"] = \"A\"]], z = [=[\n[\"A\"] = \"A\"]=]",
             {"A"},
             "x = '[\"A\"] = \"A\",', y = [[[\"A\"] = \"A\"]], z = [=[\n[\"A\"] = \"A\"]=]",
             "None of the specified mods were found."},
        Case{"escaped quotes in a value",
             "\t[\"A\"] = \"say \\\"hi\\\"\",\n\t[\"B\"] = 1,\n",
             {"A"},
             "\t[\"B\"] = 1,\n",
             "Mod 'A': REMOVED"},
        Case{"an escaped line feed in a value",
             "\t[\"A\"] = \"a\\\nb\",\n\t[\"B\"] = 1,\n",
             {"A"},
             "\t[\"B\"] = 1,\n",
             "Mod 'A': REMOVED"},
        Case{"a value that never closes",
             "\t[\"A\"] = \"a\\\"",
             {"A"},
             "\t[\"A\"] = \"a\\\"",
             "None of the specified mods were found."},
        Case{"a single-quoted value is no entry",
             "\t[\"A\"] = 'A',\n",
             {"A"},
             "\t[\"A\"] = 'A',\n",
             "None of the specified mods were found."}),
    [](const testing::TestParamInfo<Case>& info) { return test::case_name(info.param.name); });

// Random mixtures of entries, quotes, escapes, line and long comments, long strings and line
// feeds, held to the plain model: with names that are read from the text all at once, and with
// names (quotes, brackets) that each read it on their own.
class TargetedOnTokenSoup : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(TargetedOnTokenSoup, AgreesWithThePlainModel) {
    // Some tokens form an entry only when joined, such as "[", "A\"]" and " = ". Others are keys
    // with stray quotes or backslashes, so names made of quotes or brackets meet text that nearly
    // matches them.
    const std::vector<std::string> tokens = {"[\"A\"]",
                                             "[\"A\"] = \"A\",",
                                             "[\"B\"]=\"x\"",
                                             " = ",
                                             "=",
                                             "\"",
                                             "\\",
                                             "--",
                                             "-",
                                             "\n",
                                             " ",
                                             "\xC2\xA0",
                                             ",",
                                             "x",
                                             "[",
                                             "\"]",
                                             "A\"]",
                                             "'",
                                             "[[",
                                             "]]",
                                             "[=[",
                                             "]=]",
                                             "--[[",
                                             "\\\n",
                                             "[\"A\"] = \"\\\"\",",
                                             "[\"C\"] = \"c\",\n",
                                             "[\"B\"] = \"b\", ",
                                             "[\"\"\"] = \"q\",",
                                             "[\"a\\\"] = \"b\","};
    // The vector becomes an engaged TargetMods, so every round takes the targeted path, never the
    // radical one.
    const TargetMods mods = GetParam();
    // A fixed seed keeps each round repeatable. A failing text is printed with the assertion.
    std::mt19937 random(20261216);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const int count = static_cast<int>(random() % 40);
        for (int t = 0; t < count; ++t) text += tokens[random() % tokens.size()];
        const CleanResult expected = model::clean(text, mods);
        const CleanResult result = clean_mission_text(text, mods);
        // Text, status and the modified flag are each asserted, so the first mismatch of any of
        // them stops the run.
        ASSERT_EQ(result.text, expected.text) << text;
        ASSERT_EQ(result.status, expected.status) << text;
        ASSERT_EQ(result.modified, expected.modified) << text;
    }
}

// The first list repeats A and pads B with spaces, testing trimming and the NOT FOUND on a repeat.
// The second adds names made of a quote, brackets or a trailing backslash.
INSTANTIATE_TEST_SUITE_P(Names, TargetedOnTokenSoup,
                         testing::Values(std::vector<std::string>{"A", " B ", "C", "A"},
                                         std::vector<std::string>{"A", " B ", "A", "[\"A\"]", "\"",
                                                                  "C", "a\\"}));

// A long text is searched in two halves at once: an entry that starts just before the middle,
// across it or just after it is found all the same, and so are the entries in either half.
TEST(TargetedOnLongText, FindsTheEntriesAroundTheMiddle) {
    // middle and edge are 14 bytes each, counting the trailing space that removal also takes.
    const std::string middle = "[\"A\"] = \"A\", ";
    const std::string edge = "[\"B\"] = \"B\", ";
    // 3 << 19 is 1,572,864, so every text is 3,145,728 bytes.
    const std::size_t half = std::size_t{3} << 19;  // the text is twice this
    // middle starts at byte half - shift. At shift 0 it begins exactly at the midpoint, and at
    // shift 14 it ends exactly there.
    for (std::size_t shift = 0; shift <= middle.size(); ++shift) {
        SCOPED_TRACE(shift);
        // Filler sizes are chosen so the edges sit at the very start and end, and the total stays
        // at 2 * half for every shift.
        const std::string before(half - shift - edge.size(), 'x');
        const std::string after(half + shift - middle.size() - edge.size(), 'y');
        const std::string text = edge + before + middle + after + edge;
        ASSERT_EQ(text.size(), 2 * half);
        // B is listed first, so the edge entries at both ends are removed before the middle one is
        // searched.
        const CleanResult result = clean_mission_text(text, Names{"B", "A"});
        // EXPECT_TRUE on == avoids printing two 3 MB strings on failure. Only the x and y filler
        // may remain.
        EXPECT_TRUE(result.text == before + after) << "the entries were not all taken out";
        EXPECT_TRUE(result.modified);
    }
}

// One long line of entries, live or in a comment: the line is read once, not once per entry.
TEST(TargetedOnLongLines, HandlesLongLines) {
    std::string live;
    std::string commented = "--";
    for (int k = 0; k < 100000; ++k) {
        live += "[\"A\"] = \"A\", ";
        commented += "[\"A\"] = \"A\", ";
    }
    // The line feed after the last comma counts as trailing white space and goes with the entry,
    // so only "}" is left.
    const CleanResult removed = clean_mission_text(live + "\n}", Names{"A"});
    EXPECT_EQ(removed.text, "}");
    // The leading "--" makes the whole line one comment, so none of its entries is live and the
    // text must come back unchanged, reported as not modified.
    const CleanResult kept = clean_mission_text(commented, Names{"A"});
    EXPECT_EQ(kept.text, commented);
    EXPECT_FALSE(kept.modified);
}

}  // namespace
}  // namespace quenwick
