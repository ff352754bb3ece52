#include "cleaning/archive/archive_lock.hpp"

#include <system_error>

#include "cleaning/archive/file_failure.hpp"
#include "platform/name_case.hpp"

namespace quenwick {

namespace fs = std::filesystem;

ArchiveLock::ArchiveLock(const fs::path& archive, const PlatformRules& rules) {
    std::error_code code;
    fs::path canonical = fs::weakly_canonical(archive, code);
    if (code) canonical = fs::absolute(archive);
    try {
        lock_.emplace(rules.names_ignore_case() ? name_without_case(canonical) : canonical);
    } catch (const std::system_error& e) {
        fail("cannot lock " + quoted(canonical), e.code());
    }
}

}  // namespace quenwick
