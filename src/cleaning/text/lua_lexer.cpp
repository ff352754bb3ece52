#include "cleaning/text/lua_lexer.hpp"

#include <array>
#include <cstdint>

namespace quenwick {

namespace {

constexpr std::size_t none = std::string_view::npos;

// The characters each reading stops at; every other character is passed over in a tight loop.
enum Stop : std::uint8_t {
    code = 1,          // may open a string or a comment
    brace = 2,         // counts in a table's depth
    double_quote = 4,  // may end a double-quoted string
    single_quote = 8,  // may end a single-quoted string
};

struct Stops {
    std::array<std::uint8_t, 256> of{};
    constexpr Stops() {
        for (const unsigned char c : {'"', '\'', '-', '['}) of[c] |= code;
        for (const unsigned char c : {'{', '}'}) of[c] |= brace;
        for (const unsigned char c : {'"', '\\', '\n'}) of[c] |= double_quote;
        for (const unsigned char c : {'\'', '\\', '\n'}) of[c] |= single_quote;
    }
};
constexpr Stops stops;

inline std::size_t skip_to(std::string_view text, std::size_t i, std::size_t limit,
                           std::uint8_t mask) {
    while (i < limit && (stops.of[static_cast<unsigned char>(text[i])] & mask) == 0) ++i;
    return i;
}

// The level (the number of "=") of the long-bracket opener at text[i], or none.
std::size_t long_opener_level(std::string_view text, std::size_t i) {
    if (i >= text.size() || text[i] != '[') return none;
    std::size_t j = i + 1;
    while (j < text.size() && text[j] == '=') ++j;
    return j < text.size() && text[j] == '[' ? j - i - 1 : none;
}

// Just after the closer of the given level found at or after text[from], or the text's end.
// A failed try reads only the "=" right after its "]", so no character is read twice over.
std::size_t long_bracket_end(std::string_view text, std::size_t from, std::size_t level) {
    for (;;) {
        const std::size_t close = text.find(']', from);
        if (close == none) return text.size();
        std::size_t j = close + 1;
        while (j < text.size() && j - close - 1 < level && text[j] == '=') ++j;
        if (j - close - 1 == level && j < text.size() && text[j] == ']') return j + 1;
        from = j;
    }
}

}  // namespace

ShortString read_short_string(std::string_view text, std::size_t open) {
    const std::uint8_t mask = text[open] == '"' ? double_quote : single_quote;
    for (std::size_t i = open + 1;;) {
        i = skip_to(text, i, text.size(), mask);
        if (i >= text.size()) return {text.size(), false};
        if (text[i] == '\\') {
            i += 2;  // the escaped character, whatever it is
            continue;
        }
        if (text[i] == '\n') return {i, false};
        return {i + 1, true};
    }
}

std::size_t skip_string_or_comment(std::string_view text, std::size_t pos) {
    const char c = text[pos];
    if (c == '"' || c == '\'') return read_short_string(text, pos).end;
    if (c == '[') {
        const std::size_t level = long_opener_level(text, pos);
        return level == none ? pos : long_bracket_end(text, pos + level + 2, level);
    }
    if (c == '-' && pos + 1 < text.size() && text[pos + 1] == '-') {
        const std::size_t level = long_opener_level(text, pos + 2);
        if (level != none) return long_bracket_end(text, pos + level + 4, level);
        const std::size_t line_feed = text.find('\n', pos + 2);
        return line_feed == none ? text.size() : line_feed;
    }
    return pos;
}

std::size_t next_code_position(std::string_view text, std::size_t pos, std::size_t until,
                               bool braces) {
    const std::uint8_t mask = braces ? code | brace : code;
    until = until < text.size() ? until : text.size();
    while (pos < until) {
        pos = skip_to(text, pos, until, mask);
        if (pos >= until) break;
        const char c = text[pos];
        if (c == '{' || c == '}') return pos;
        // A "[" or "-" that opens nothing is the common case (every key starts with "["), so it
        // is passed over here.
        const char next = pos + 1 < text.size() ? text[pos + 1] : '\0';
        if ((c == '[' && next != '[' && next != '=') || (c == '-' && next != '-')) {
            ++pos;
            continue;
        }
        pos = next_after(text, pos);
    }
    return pos < text.size() ? pos : text.size();
}

}  // namespace quenwick
