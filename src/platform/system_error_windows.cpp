/*
 * Windows side of the system error helpers: GetLastError read into the system category, and plain
 * words for a full disk and for a file another program holds.
 */
#include <windows.h>

#include <cerrno>

#include "platform/system_error.hpp"

namespace quenwick {

std::error_code last_system_error() {
    const DWORD error = GetLastError();
    if (error == ERROR_SUCCESS) return make_error_code(std::errc::io_error);
    return {static_cast<int>(error), std::system_category()};
}

std::string_view plain_description(const std::error_code& code) {
    // Codes of other categories, such as errc values made by this program, keep the system's
    // message.
    if (code.category() != std::system_category()) return {};
    switch (code.value()) {
        case ERROR_DISK_FULL:
        // Both full-disk codes get the same words, whichever call met them.
        case ERROR_HANDLE_DISK_FULL:
            return "the disk is full";
        case ERROR_SHARING_VIOLATION:
            return "another program has the file open";
        default:
            return {};
    }
}

}  // namespace quenwick
