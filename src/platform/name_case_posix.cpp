/*
 * Compares names and takes their case out on POSIX by ASCII letters alone, through the ascii_case
 * helpers, on the native byte text.
 */
#include "platform/name_case.hpp"

#include "platform/ascii_case.hpp"

namespace quenwick {

bool same_name_ignoring_case(const std::filesystem::path& a, const std::filesystem::path& b) {
    return equal_ignoring_ascii_case(a.native(), b.native());
}

std::filesystem::path name_without_case(const std::filesystem::path& name) {
    std::string text = name.native();
    for (char& c : text) c = ascii_upper(c);
    return text;
}

}  // namespace quenwick
