#include "cleaning/text/required_mod_names.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "mission_text_model.hpp"

namespace quenwick {
namespace {

// Random mixtures of heads, entries, braces, quotes, escapes, comments, long brackets and line
// feeds, held to the plain model. The archives' own cases are in required_mods_test.cpp.
TEST(RequiredModNamesOnTokenSoup, AgreesWithThePlainModel) {
    const std::vector<std::string> tokens = {"[\"requiredModules\"] = {",
                                             "[\"requiredModules\"]={",
                                             "{",
                                             "}",
                                             "},",
                                             "[\"A\"] = \"A\",",
                                             "[\"B\"]=\"x\"",
                                             "[\"A\"]",
                                             "[\"\\\"\"] = ",
                                             " = ",
                                             "\"",
                                             "'",
                                             "\\",
                                             "--",
                                             "--[[",
                                             "]]",
                                             "[=[",
                                             "]=]",
                                             "\n",
                                             " ",
                                             "\xC2\xA0",
                                             "x"};
    std::mt19937 random(20261217);
    int listing = 0;  // rounds where some name is listed, so the mixtures reach the tables
    for (int round = 0; round < 20000; ++round) {
        // Half of them start in a table, which most random endings close.
        std::string text = round % 2 == 0 ? "[\"requiredModules\"] = {" : "";
        const int count = static_cast<int>(random() % 40);
        for (int t = 0; t < count; ++t) text += tokens[random() % tokens.size()];
        const std::vector<std::string> names = required_mod_names(text);
        ASSERT_EQ(names, model::required_names(text)) << text;
        listing += names.empty() ? 0 : 1;
    }
    EXPECT_GT(listing, 500);
}

// Many tables, open and closed, nested deeply: one reading, whatever their number.
TEST(RequiredModNamesOnTokenSoup, ReadsManyTablesOnce) {
    std::string text;
    for (int k = 0; k < 100000; ++k) text += "[\"requiredModules\"] = { [\"M\"] = \"M\",\n";
    EXPECT_TRUE(required_mod_names(text).empty());
    for (int k = 0; k < 100000; ++k) text += "},";
    EXPECT_EQ(required_mod_names(text), std::vector<std::string>{"M"});
}

}  // namespace
}  // namespace quenwick
