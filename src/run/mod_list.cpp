/*
 * Splits the text at each comma and keeps the trimmed, non-empty pieces, so " a, ,b," gives {"a",
 * "b"}: the blank middle piece and the empty piece after the last comma are dropped.
 */
#include "run/mod_list.hpp"

#include "cleaning/text/white_space.hpp"

namespace quenwick {

std::vector<std::string> split_mod_list(std::string_view text) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string_view piece = trim_white_space(
            text.substr(start, comma == std::string_view::npos ? text.npos : comma - start));
        if (!piece.empty()) names.emplace_back(piece);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return names;
}

}  // namespace quenwick
