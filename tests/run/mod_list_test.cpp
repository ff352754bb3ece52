/*
 * Checks split_mod_list against a table of texts: each Case pairs an input with the names expected
 * back, in order, with repeats kept and blank pieces dropped.
 */
#include "run/mod_list.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace quenwick {
namespace {

struct Case {
    std::string label;
    std::string text;
    std::vector<std::string> names;
};

// Lets gtest show a case by its label, so a failure prints the label rather than the raw bytes of
// its text.
void PrintTo(const Case& c, std::ostream* out) { *out << c.label; }

class SplitModList : public ::testing::TestWithParam<Case> {};

TEST_P(SplitModList, TrimsAndDropsBlankPieces) {
    EXPECT_EQ(split_mod_list(GetParam().text), GetParam().names);
}

// The last argument makes each label the test's name, so labels must stay unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Texts, SplitModList,
    ::testing::Values(
        Case{"empty", "", {}}, Case{"only_blanks", " , ,\t,", {}},
        Case{"defaults", "VPC_Objects, Civil_Objects", {"VPC_Objects", "Civil_Objects"}},
        Case{"empty_pieces", ",, VPC_Objects , Civil_Objects", {"VPC_Objects", "Civil_Objects"}},
        Case{"order_and_repeats", "b,a,b", {"b", "a", "b"}},
        Case{"inner_space_kept", " my mod ,x", {"my mod", "x"}},
        // no-break space, ideographic space, line separator: white space to be trimmed
        Case{"unicode_white_space",
             "\xC2\xA0"
             "A\xE3\x80\x80,\xE2\x80\xA8"
             "B\n",
             {"A", "B"}},
        // the zero-width space is no white space
        Case{"zero_width_space_kept",
             "\xE2\x80\x8B"
             "A",
             {"\xE2\x80\x8B"
              "A"}}),
    [](const auto& info) { return info.param.label; });

}  // namespace
}  // namespace quenwick
