#include "platform/platform_rules.hpp"

namespace quenwick {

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
