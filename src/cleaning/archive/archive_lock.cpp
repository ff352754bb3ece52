#include "cleaning/archive/archive_lock.hpp"

#include <system_error>

#include "cleaning/archive/file_failure.hpp"

namespace quenwick {

namespace fs = std::filesystem;

ArchiveLock::ArchiveLock(const fs::path& archive) {
    std::error_code code;
    fs::path canonical = fs::weakly_canonical(archive, code);
    if (code) canonical = fs::absolute(archive);
    try {
        lock_.emplace(canonical);
    } catch (const std::system_error& e) {
        fail("cannot lock " + quoted(canonical), e.code());
    }
}

}  // namespace quenwick
