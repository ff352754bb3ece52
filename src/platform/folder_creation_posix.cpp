/*
 * On POSIX, folder creation goes straight to std::filesystem::create_directories.
 */
#include "platform/folder_creation.hpp"

namespace quenwick {

void create_folders(const std::filesystem::path& folder, std::error_code& error) {
    error.clear();
    std::filesystem::create_directories(folder, error);
}

}  // namespace quenwick
