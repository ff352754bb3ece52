#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform_rules.hpp"

namespace quenwick {

// An argument that is no Unicode text: on Windows one that holds a lone UTF-16 surrogate.
struct ArgumentNotUnicode {
    int position;  // from 1, after the program's name
};

// The program's arguments as UTF-8, the program's name first: on Windows from the wide command
// line, since the narrow arguments are in the ANSI code page and lose every character outside
// it. Throws ArgumentNotUnicode for an argument that cannot be UTF-8.
std::vector<std::string> program_arguments(int argc, char** argv);

// The Windows quoting trap: in `clean "C:\Missions\Red Flag\" "C:\Missions\Red Flag 2"` the
// backslash keeps the quote after it, and the system hands over one argument,
// `C:\Missions\Red Flag" C:\Missions\Red Flag 2`, that no split can be trusted to undo. No Windows
// file name holds a double quote, so under the Windows rules a path argument that holds one is
// this trap; elsewhere a double quote is a file name's own character.
bool is_quoting_trap(std::string_view path_argument, const PlatformRules& rules);

}  // namespace quenwick
