#pragma once

#include <string_view>
#include <system_error>

namespace quenwick {

// The error of the last system call that failed: errno on POSIX, GetLastError() on Windows (an
// I/O error when none is set, since "Success" would be no description at all).
std::error_code last_system_error();

// What the code means in the user's words, where the system's own are obscure ("the disk is
// full"); empty when the system's message will do.
std::string_view plain_description(const std::error_code& code);

}  // namespace quenwick
