#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string_view>

#ifdef __GLIBC__
#include <string.h>
#endif

namespace quenwick {

// Finds a literal text in another, again and again from later positions. Both texts must outlive
// it. The C library's memmem is used where there is one: it runs about twice as fast as the
// standard searcher over mission text.
class LiteralSearch {
public:
    LiteralSearch(std::string_view text, std::string_view literal)
        : text_(text),
          literal_(literal)
#ifndef __GLIBC__
          ,
          searcher_(literal.begin(), literal.end())
#endif
    {
    }

    // Where the literal next starts at or after text[from], or npos.
    std::size_t from(std::size_t from) const {
        if (from >= text_.size()) return std::string_view::npos;
#ifdef __GLIBC__
        const void* found =
            ::memmem(text_.data() + from, text_.size() - from, literal_.data(), literal_.size());
        return found == nullptr
                   ? std::string_view::npos
                   : static_cast<std::size_t>(static_cast<const char*>(found) - text_.data());
#else
        const auto found =
            std::search(text_.begin() + static_cast<std::ptrdiff_t>(from), text_.end(), searcher_);
        return found == text_.end() ? std::string_view::npos
                                    : static_cast<std::size_t>(found - text_.begin());
#endif
    }

private:
    std::string_view text_;
    std::string_view literal_;
#ifndef __GLIBC__
    std::boyer_moore_horspool_searcher<std::string_view::const_iterator> searcher_;
#endif
};

}  // namespace quenwick
