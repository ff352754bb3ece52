/*
 * Turns any text into a lock name by hashing its bytes to sixteen hex digits after a fixed prefix.
 */
#include "platform/named_lock.hpp"

#include <cstdio>

namespace quenwick {

std::string lock_key(std::string_view text) {
    // FNV-1a over the name's bytes.
    std::uint64_t hash = 14695981039346656037u;
    for (const char unit : text) {
        // Bytes go in as unsigned char, so the same text gives the same key whatever the
        // signedness of char.
        hash ^= static_cast<unsigned char>(unit);
        hash *= 1099511628211u;
    }
    char name[40];
    std::snprintf(name, sizeof name, "quenwick-lock-%016llx",
                  static_cast<unsigned long long>(hash));
    return name;
}

}  // namespace quenwick
