#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <system_error>

namespace quenwick {

// The error of the last system call that failed: errno on POSIX, GetLastError() on Windows (an
// I/O error when none is set, since "Success" would be no description at all).
std::error_code last_system_error();

// What the code means in the user's words, where the system's own are obscure ("the disk is
// full"); empty when the system's message will do.
std::string_view plain_description(const std::error_code& code);

// What the code means, in the same words wherever it happens: the user's words where the
// system's own are obscure, otherwise the system's message. A full disk is "the disk is full",
// whichever step and whichever system meets it.
std::string error_description(const std::error_code& code);
// The same for a failure thrown as a system error; any other failure's own message.
std::string error_description(const std::exception& failure);

}  // namespace quenwick
