#include "platform/path_status.hpp"

namespace quenwick {

namespace fs = std::filesystem;

namespace {

// Nothing there is no failure, as std::filesystem::exists has it.
fs::file_status found(fs::file_status status, std::error_code& error) {
    if (status.type() == fs::file_type::not_found) error.clear();
    return status;
}

}  // namespace

fs::file_status path_status(const fs::path& path, std::error_code& error) {
    return found(fs::status(path, error), error);
}

fs::file_status path_link_status(const fs::path& path, std::error_code& error) {
    return found(fs::symlink_status(path, error), error);
}

std::uintmax_t path_file_size(const fs::path& path, std::error_code& error) {
    return fs::file_size(path, error);
}

void set_path_permissions(const fs::path& path, fs::perms permissions, std::error_code& error) {
    fs::permissions(path, permissions, fs::perm_options::replace, error);
}

}  // namespace quenwick
