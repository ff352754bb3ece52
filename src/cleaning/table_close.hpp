#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace quenwick {

// Where a Lua-style table closes. From just after its opening brace the depth starts at 1; a
// double quote opens a string that ends at the next double quote not escaped by a backslash;
// outside strings, "--" starts a comment that runs to the end of its line; outside strings and
// comments each "{" adds one and each "}" takes one away, and depth 0 is the closing brace.

// For each of `opens` (opening braces in ascending order), the position of the brace that closes
// its table, or npos when the text ends first (an unterminated string included). One pass over
// the text serves them all, so the time stays linear however many tables never close.
std::vector<std::size_t> find_table_closes(std::string_view text,
                                           const std::vector<std::size_t>& opens);

}  // namespace quenwick
