#pragma once

#include <string>
#include <string_view>

namespace quenwick {

// The text with every requiredModules table emptied: each head ["requiredModules"] = { with its
// table's closing brace (and the comma right after it, if any) becomes the head as it stood, a
// line feed, four spaces and that brace. A head whose table never closes is left as it stands.
std::string radical_edit(std::string_view text);

// The same edit on text itself. It is done without a copy unless a table shorter than the
// emptied body makes the text grow before a later part has moved.
void radical_edit_in_place(std::string& text);

}  // namespace quenwick
