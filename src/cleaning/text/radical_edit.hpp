#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quenwick {

// The text with every requiredModules table emptied. A head is ["requiredModules"] = { starting
// at a code position (see lua_lexer.hpp); its table closes at the brace that brings the count of
// braces in code back to zero. The head with its table's closing brace (and the comma right after
// it, if any) becomes the head as it stood, a line feed, four spaces and that brace, and reading
// goes on after it. A head whose table never closes is left as it stands, and reading goes on
// in its table. The edited text is written into room's memory when it is large enough (a caller
// may hand over memory whose pages are already mapped in).
std::string radical_edit(std::string_view text, std::string room = {});

// The same edit on text itself, within the memory it has: a text that grows (a table shorter
// than the emptied body) uses the room beyond its size, and is copied only when that is too
// small.
void radical_edit_in_place(std::string& text);

// A table the edit empties: from its head's "[" to the end of its tail.
struct EmptiedTable {
    std::size_t start;  // the head's "["
    std::size_t brace;  // the table's "{"
    std::size_t close;  // its closing brace
    std::size_t end;    // just after the tail (the brace and its comma)
};

// The tables the edit empties, in order; a table inside one of them is not listed on its own.
std::vector<EmptiedTable> tables_to_empty(std::string_view text);

}  // namespace quenwick
