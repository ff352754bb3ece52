/*
 * Compares and lowers text over ASCII letters only, building on the header's per-character
 * ascii_lower. Every other byte, including each byte of a UTF-8 sequence, must match exactly.
 */
#include "platform/ascii_case.hpp"

#include <algorithm>

namespace quenwick {

std::string ascii_lower(std::string text) {
    for (char& c : text) c = ascii_lower(c);
    return text;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
}

bool ends_with_ignoring_ascii_case(std::string_view text, std::string_view suffix) {
    // The size check comes first, so the offset given to substr can never underflow.
    return text.size() >= suffix.size() &&
           equal_ignoring_ascii_case(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace quenwick
