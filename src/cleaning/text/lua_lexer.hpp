#pragma once

#include <cstddef>
#include <string_view>

namespace quenwick {

// Lua's own reading of a mission text, one forward pass from its first character: each character
// is code, or part of a string or a comment.
// - In code, "--" opens a comment: a long comment when a long-bracket opener ("[", k times "=",
//   "[") follows directly, ending after the matching closer ("]", k times "=", "]"); otherwise a
//   line comment, ending before the next line feed.
// - In code, a double or single quote opens a short string, ending after the next unescaped quote
//   of its kind. A backslash escapes the character after it, a line feed included; an unescaped
//   line feed ends an unfinished string before it, which keeps the damage to one line.
// - In code, a long-bracket opener opens a long string, ending after the matching closer.
// - A string or comment still open at the end of the text runs to the end.
// The edits try their own pattern at a code position before these rules, and walk the text from
// one code position to the next with the functions below. None of them throws, and each reads
// a character no more than a fixed number of times.

// The short string whose opening quote is text[open].
struct ShortString {
    std::size_t end;  // just after its closing quote, or where it stopped unfinished
    bool closed;      // false when a line feed or the end of the text came first
};
ShortString read_short_string(std::string_view text, std::size_t open);

// When the code position `pos` opens a string or a comment, the code position just after it;
// otherwise pos itself.
std::size_t skip_string_or_comment(std::string_view text, std::size_t pos);

// The code position after `pos`: past the string or comment that pos opens, or one character on.
inline std::size_t next_after(std::string_view text, std::size_t pos) {
    const std::size_t after = skip_string_or_comment(text, pos);
    return after == pos ? pos + 1 : after;
}

// Reads on from the code position `pos` and returns the first code position at or after `until`
// (it may lie beyond, when a string or comment runs over `until`), or, when `braces` is set, the
// first code position before `until` that holds "{" or "}". Never beyond the text's end.
std::size_t next_code_position(std::string_view text, std::size_t pos, std::size_t until,
                               bool braces);

}  // namespace quenwick
