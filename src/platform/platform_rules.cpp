#include "platform/platform_rules.hpp"

#include <array>

#include "platform/ascii_case.hpp"

namespace quenwick {

namespace {

// COM and LPT take one digit, or a superscript one, two or three (U+00B9, U+00B2, U+00B3).
bool is_port_number(std::string_view text) {
    if (text.size() == 1) return text[0] >= '0' && text[0] <= '9';
    return text.size() == 2 && text[0] == '\xC2' &&
           (text[1] == '\xB9' || text[1] == '\xB2' || text[1] == '\xB3');
}

bool is_dos_device_name(std::string_view component) {
    // Windows looks at the name up to its first dot, without the spaces that end it.
    std::string_view base = component.substr(0, component.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    constexpr std::array<std::string_view, 6> whole = {"con", "prn",    "aux",
                                                       "nul", "conin$", "conout$"};
    for (std::string_view name : whole) {
        if (equal_ignoring_ascii_case(base, name)) return true;
    }
    if (base.size() < 4) return false;
    const std::string_view stem = base.substr(0, 3);
    return (equal_ignoring_ascii_case(stem, "com") || equal_ignoring_ascii_case(stem, "lpt")) &&
           is_port_number(base.substr(3));
}

}  // namespace

bool PlatformRules::is_device_name(std::string_view component) const {
    return (windows || native().windows) && is_dos_device_name(component);
}

bool PlatformRules::names_ignore_case() const { return windows || native().windows; }

PlatformRules PlatformRules::windows_rules() { return {true, "\r\n", 0}; }

PlatformRules PlatformRules::posix_rules() { return {false, "\n", 3}; }

PlatformRules PlatformRules::native() {
#ifdef _WIN32
    return windows_rules();
#else
    return posix_rules();
#endif
}

}  // namespace quenwick
