/*
 * Under the Windows rules, any double quote in a path argument marks the quoting trap.
 */
#include "platform/command_line.hpp"

namespace quenwick {

bool is_quoting_trap(std::string_view path_argument, const PlatformRules& rules) {
    return rules.windows && path_argument.find('"') != std::string_view::npos;
}

}  // namespace quenwick
