/*
 * On POSIX the arguments are taken from argv unchanged, with the program name first.
 */
#include "platform/command_line.hpp"

namespace quenwick {

std::vector<std::string> program_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

}  // namespace quenwick
