// The Windows quoting trap in path arguments, as the system's parser hands them over.
#include "platform/command_line.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quenwick {
namespace {

struct QuotingCase {
    const char* name;
    std::string argument;  // as CommandLineToArgvW gives it
    bool trap;             // under the Windows rules
};

class QuotingTrap : public ::testing::TestWithParam<QuotingCase> {};

// Never a guess at what was meant: an argument that holds a double quote is the trap under the
// Windows rules, where no file name holds one, and a name like any other elsewhere.
TEST_P(QuotingTrap, IsAnArgumentThatHoldsADoubleQuoteUnderTheWindowsRules) {
    EXPECT_EQ(is_quoting_trap(GetParam().argument, PlatformRules::windows_rules()),
              GetParam().trap);
    EXPECT_FALSE(is_quoting_trap(GetParam().argument, PlatformRules::posix_rules()));
}

INSTANTIATE_TEST_SUITE_P(CommandLine, QuotingTrap,
                         ::testing::Values(
                             // clean "C:\Missions\Red Flag\" "C:\Missions\Red Flag 2"
                             QuotingCase{"TwoPathsInOne",
                                         "C:\\Missions\\Red Flag\" C:\\Missions\\Red Flag 2", true},
                             // clean "Z:\dir\" --radical
                             QuotingCase{"OptionSwallowed", "Z:\\dir\" --radical", true},
                             // clean "Z:\dir\"
                             QuotingCase{"Last", "Z:\\dir\"", true},
                             // clean "Z:\dir\\" and clean "Z:\dir"
                             QuotingCase{"BackslashDoubled", "Z:\\dir\\", false},
                             QuotingCase{"NoBackslash", "Z:\\My Missions", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quenwick
