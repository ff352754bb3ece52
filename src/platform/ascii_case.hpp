#pragma once

#include <string>
#include <string_view>

namespace quenwick {

// Case of ASCII letters only: the names compared here (extensions, device names, entry names on a
// case-blind file system, mod names) fold no other letters.
constexpr char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string ascii_lower(std::string text);
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);
bool ends_with_ignoring_ascii_case(std::string_view text, std::string_view suffix);

}  // namespace quenwick
