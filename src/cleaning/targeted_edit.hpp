#pragma once

#include <string>
#include <string_view>

namespace quenwick {

// Removes from `text`, in place, every entry ["name"] = "value" of the mod: the key, the white
// space and equals sign, the quoted value (which ends on its own line), an optional comma and all
// the white space after. Entries are found from the start without overlap; one whose "[" stands
// in a line comment is left as it stands. True when an entry was removed.
bool remove_mod_entries(std::string& text, std::string_view name);

}  // namespace quenwick
