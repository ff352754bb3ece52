#pragma once

#include <cstddef>
#include <string_view>

namespace quenwick {

// Length in bytes of the white-space character that starts at text[pos] (the Unicode White_Space
// set, in its UTF-8 forms), or 0 when none does.
std::size_t white_space_length(std::string_view text, std::size_t pos);

// The position of the first character at or after text[pos] that is not white space.
std::size_t skip_white_space(std::string_view text, std::size_t pos);

// The text without the white space at both ends.
std::string_view trim_white_space(std::string_view text);

}  // namespace quenwick
