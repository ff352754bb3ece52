/*
 * POSIX keeps no short names, so long_name_of gives back its input.
 */
#include "platform/named_file.hpp"

namespace quenwick {

std::filesystem::path long_name_of(const std::filesystem::path& path) { return path; }

std::filesystem::path whole_path(const std::filesystem::path& path) {
    std::error_code code;
    std::filesystem::path whole = std::filesystem::weakly_canonical(path, code);
    // When weakly_canonical fails, the absolute path is used instead.
    return code ? std::filesystem::absolute(path) : whole;
}

}  // namespace quenwick
