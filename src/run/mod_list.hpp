#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quenwick {

// The names of a comma-separated mod list, each trimmed of white space, blank ones dropped, in
// the order they were written.
std::vector<std::string> split_mod_list(std::string_view text);

}  // namespace quenwick
