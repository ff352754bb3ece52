#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quenwick {

// The names of the entries ["name"] = "value" inside every requiredModules table that the Radical
// edit empties (a table that never closes is not read), nested tables included: at a code
// position, "[", a double-quoted string, "]", white space, "=", white space, a double-quoted
// string closed on its line. Each name is the text between the key's quotes as written (escapes
// and white space kept), in order of first appearance, listed once. Linear in the text.
std::vector<std::string> required_mod_names(std::string_view mission_text);

}  // namespace quenwick
