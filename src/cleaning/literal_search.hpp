#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string_view>

namespace quenwick {

// Finds a literal text in another, again and again from later positions. Both texts must outlive
// it.
class LiteralSearch {
public:
    LiteralSearch(std::string_view text, std::string_view literal)
        : text_(text), searcher_(literal.begin(), literal.end()) {}

    // Where the literal next starts at or after text[from], or npos.
    std::size_t from(std::size_t from) const {
        if (from >= text_.size()) return std::string_view::npos;
        const auto found =
            std::search(text_.begin() + static_cast<std::ptrdiff_t>(from), text_.end(), searcher_);
        return found == text_.end() ? std::string_view::npos
                                    : static_cast<std::size_t>(found - text_.begin());
    }

private:
    std::string_view text_;
    std::boyer_moore_horspool_searcher<std::string_view::const_iterator> searcher_;
};

}  // namespace quenwick
