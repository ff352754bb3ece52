#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenwick::cli {

// The candidate nearest to a mistyped word, for "did you mean 'list'?": the one fewest edits
// away (a letter added, dropped, changed or two swapped), when that is at most two edits and
// fewer than the word's own length; the first such in the candidates' order on a tie.
std::optional<std::string> nearest(std::string_view word,
                                   const std::vector<std::string>& candidates);

}  // namespace quenwick::cli
