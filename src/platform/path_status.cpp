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
    return error ? static_cast<std::uintmax_t>(-1) : status.size;
}

}  // namespace quenwick
