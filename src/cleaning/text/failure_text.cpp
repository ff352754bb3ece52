/*
 * Builds, recognises and strips the shared prefix: failure_description undoes failure_text and
 * leaves any other status unchanged.
 */
#include "cleaning/text/failure_text.hpp"

namespace quenwick {

std::string failure_text(std::string_view description) {
    std::string text;
    text.reserve(failure_prefix.size() + description.size());
    text += failure_prefix;
    text += description;
    return text;
}

bool is_failure_text(std::string_view status) { return status.starts_with(failure_prefix); }

std::string_view failure_description(std::string_view status) {
    // Only one prefix is stripped: "Error: Error: x" gives "Error: x".
    if (is_failure_text(status)) status.remove_prefix(failure_prefix.size());
    return status;
}

}  // namespace quenwick
