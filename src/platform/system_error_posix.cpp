/*
 * POSIX side of the system error helpers: errno read into the generic category, and plain words
 * for a used-up disk quota.
 */
#include <cerrno>

#include "platform/system_error.hpp"

namespace quenwick {

std::error_code last_system_error() {
    if (errno == 0) return make_error_code(std::errc::io_error);
    return {errno, std::generic_category()};
}

std::string_view plain_description(const std::error_code& code) {
#ifdef EDQUOT
    if (code.category() == std::generic_category() && code.value() == EDQUOT) {
        return "the disk is full (the user's quota is used up)";
    }
#endif
    (void)code;
    return {};
}

}  // namespace quenwick
