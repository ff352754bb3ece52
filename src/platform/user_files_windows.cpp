/*
 * The runtime folder is the temporary folder, or an empty path when it cannot be found; ownership
 * is never checked.
 */
#include "platform/user_files.hpp"

namespace quenwick {

namespace fs = std::filesystem;

fs::path user_runtime_folder() {
    std::error_code code;
    fs::path folder = fs::temp_directory_path(code);
    return code ? fs::path() : folder;
}

bool owned_by_user(const fs::path&) { return true; }

}  // namespace quenwick
