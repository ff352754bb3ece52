#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quenwick::zip {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.

// The offset of the first byte that does not begin a valid sequence; empty when all is valid.
std::optional<std::size_t> invalid_utf8_offset(std::string_view text);

// The text with each invalid byte replaced by U+FFFD, so that it is valid UTF-8.
std::string replace_invalid_utf8(std::string_view text);

}  // namespace quenwick::zip
