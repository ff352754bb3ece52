/*
 * Turns error codes and exceptions into one description: a few portable conditions get fixed words
 * first, then the platform's plain_description, then the system's own message.
 */
#include "platform/system_error.hpp"

namespace quenwick {

std::string error_description(const std::error_code& code) {
    // These compare as portable conditions, so any category's code that maps to one gets the same
    // words.
    if (code == std::errc::no_space_on_device) return "the disk is full";
    if (code == std::errc::file_too_large) return "the file is too large for the disk";
    if (code == std::errc::resource_unavailable_try_again) {
        return "the system cannot start another thread or process";
    }
    if (code == std::errc::not_enough_memory) return "there is not enough memory";
    if (const std::string_view plain = plain_description(code); !plain.empty()) {
        return std::string(plain);
    }
    return code.message();
}

std::string error_description(const std::exception& failure) {
    // Any exception that is not a system_error keeps its own what() text.
    const auto* system = dynamic_cast<const std::system_error*>(&failure);
    return system != nullptr ? error_description(system->code()) : failure.what();
}

}  // namespace quenwick
