#pragma once

#include <string>
#include <string_view>

namespace quenwick {

// The text with every requiredModules table emptied. A head is ["requiredModules"] = { starting
// at a code position (see lua_lexer.hpp); its table closes at the brace that brings the count of
// braces in code back to zero. The head with its table's closing brace (and the comma right after
// it, if any) becomes the head as it stood, a line feed, four spaces and that brace, and reading
// goes on after it. A head whose table never closes is left as it stands, and reading goes on
// in its table.
std::string radical_edit(std::string_view text);

// The same edit on text itself. It is done without a copy unless a table shorter than the
// emptied body makes the text grow before a later part has moved.
void radical_edit_in_place(std::string& text);

}  // namespace quenwick
