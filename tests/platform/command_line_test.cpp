// The Windows quoting trap in arguments, as the system's parser hands them over.
#include "platform/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quenwick {
namespace {

using Arguments = std::vector<std::string>;

struct QuotingCase {
    const char* name;
    Arguments given;  // as CommandLineToArgvW splits the command line
    Arguments meant;
};

class QuotedBackslash : public ::testing::TestWithParam<QuotingCase> {};

TEST_P(QuotedBackslash, IsTakenAsTheBackslashThatEndedThePath) {
    EXPECT_EQ(mend_quoted_backslashes(GetParam().given), GetParam().meant);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, QuotedBackslash,
    ::testing::Values(
        // clean "Z:\dir\" --radical
        QuotingCase{
            "OptionAfter", {"clean", "Z:\\dir\" --radical"}, {"clean", "Z:\\dir\\", "--radical"}},
        // clean "Z:\dir\"
        QuotingCase{"Last", {"clean", "Z:\\dir\""}, {"clean", "Z:\\dir\\"}},
        // clean "Z:\My Missions\" -r --radical
        QuotingCase{"SpacesInThePath",
                    {"clean", "Z:\\My Missions\" -r --radical"},
                    {"clean", "Z:\\My Missions\\", "-r", "--radical"}},
        // clean "Z:\a\" "Z:\b\"
        QuotingCase{"TwoPaths", {"clean", "Z:\\a\" Z:\\b\""}, {"clean", "Z:\\a\\", "Z:\\b\\"}},
        QuotingCase{
            "NoQuote", {"clean", "Z:\\dir\\", "--radical"}, {"clean", "Z:\\dir\\", "--radical"}},
        QuotingCase{"Nothing", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quenwick
