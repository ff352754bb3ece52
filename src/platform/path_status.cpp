/*
 * Builds two answers on path_status: a regular file's size with std::filesystem::file_size's
 * errors, and the file a link leads to.
 */
#include "platform/path_status.hpp"

namespace quenwick {

namespace fs = std::filesystem;

std::uintmax_t path_file_size(const fs::path& path, std::error_code& error) {
    const PathStatus status = path_status(path, error);
    if (!error && status.type() != fs::file_type::regular) {
        // As std::filesystem::file_size says it.
        error = make_error_code(
            status.type() == fs::file_type::not_found   ? std::errc::no_such_file_or_directory
            : status.type() == fs::file_type::directory ? std::errc::is_a_directory
                                                        : std::errc::not_supported);
    }
    // -1 on error, as std::filesystem::file_size's error_code form gives.
    return error ? static_cast<std::uintmax_t>(-1) : status.size;
}

fs::path file_named_by(const fs::path& path) {
    std::error_code error;
    // Any other path, or one that cannot be looked at, comes back unchanged.
    if (!fs::is_symlink(path_status(path, error, Links::not_followed))) return path;
    // A link to nothing yet names the file it would point at.
    fs::path target = fs::weakly_canonical(path, error);
    return error ? path : target;
}

}  // namespace quenwick
