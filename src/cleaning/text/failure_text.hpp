#pragma once

#include <string>
#include <string_view>

namespace quenwick {

// How every failure reads where the user sees it, in a status, a log line or a notice:
// "Error: " and a description of what failed.
inline constexpr std::string_view failure_prefix = "Error: ";

std::string failure_text(std::string_view description);

bool is_failure_text(std::string_view status);

// The description alone, for a place that already says it is a failure; other text as it is.
std::string_view failure_description(std::string_view status);

}  // namespace quenwick
