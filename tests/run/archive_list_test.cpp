#include "run/archive_list.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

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

}  // namespace
}  // namespace quenwick
