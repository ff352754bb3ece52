/*
 * Finds the user's runtime folder on POSIX and tells whether the effective user owns an entry.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/user_files.hpp"

namespace quenwick {

namespace fs = std::filesystem;

fs::path user_runtime_folder() {
    // An unset or empty XDG_RUNTIME_DIR, or one that is not a folder, falls through to the
    // temporary folder, and to /tmp when even that cannot be found.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime) {
        std::error_code code;
        if (fs::is_directory(runtime, code)) return runtime;
    }
    std::error_code code;
    fs::path folder = fs::temp_directory_path(code);
    return code ? fs::path("/tmp") : folder;
}

bool owned_by_user(const fs::path& path) {
    struct stat info {};
    // lstat looks at a link itself, and the owner is compared with the effective user id.
    return ::lstat(path.c_str(), &info) == 0 && info.st_uid == ::geteuid();
}

}  // namespace quenwick
