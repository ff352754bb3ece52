#include "platform/named_lock.hpp"

#include <cstdio>

namespace quenwick {

std::string lock_key(const std::filesystem::path::string_type& text) {
    // FNV-1a over the name's units.
    std::uint64_t hash = 14695981039346656037u;
    for (const auto unit : text) {
        hash ^= static_cast<std::uint64_t>(unit);
        hash *= 1099511628211u;
    }
    char name[40];
    std::snprintf(name, sizeof name, "quenwick-lock-%016llx",
                  static_cast<unsigned long long>(hash));
    return name;
}

}  // namespace quenwick
