#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

namespace quenwick {

// Moves text[from, to) down to `written` and advances `written` past it. An edit that compacts
// text in place keeps `written` at or below `from`, so the move never overwrites what it reads.
inline void move_down(std::string& text, std::size_t from, std::size_t to, std::size_t& written) {
    if (written != from) std::copy(text.data() + from, text.data() + to, text.data() + written);
    written += to - from;
}

}  // namespace quenwick
