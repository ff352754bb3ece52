#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quenwick {

// Removes from `text`, in place, every entry ["name"] = "value" of the mod that starts at a code
// position (see lua_lexer.hpp): the key, the white space and equals sign, the double-quoted value
// (escapes honoured, closed before its line ends), an optional comma and all the white space
// after. Reading goes on in code right after each entry removed; an entry's text inside a string
// or a comment is no entry. True when an entry was removed.
bool remove_mod_entries(std::string& text, std::string_view name);

// remove_mod_entries for each name in turn, with the same result, but the text read through once
// for all the names rather than once for each. Says for each name whether an entry was removed.
std::vector<bool> remove_entries_of_mods(std::string& text,
                                         const std::vector<std::string_view>& names);

}  // namespace quenwick
