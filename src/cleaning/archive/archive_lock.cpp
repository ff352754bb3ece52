#include "cleaning/archive/archive_lock.hpp"

#include <system_error>

#include "cleaning/archive/file_failure.hpp"
#include "platform/name_case.hpp"
#include "platform/named_file.hpp"

namespace quenwick {

namespace fs = std::filesystem;

ArchiveLock::ArchiveLock(const fs::path& archive, const PlatformRules& rules) {
    fs::path canonical;
    try {
        // One key for every spelling of the path (see whole_path).
        canonical = whole_path(archive);
        lock_.emplace(rules.names_ignore_case() ? name_without_case(canonical) : canonical);
    } catch (const std::system_error& e) {
        fail("cannot lock " + quoted(canonical), e.code());
    }
}

}  // namespace quenwick
