#include "platform/named_file.hpp"

#include "platform/path_status.hpp"

namespace quenwick {

namespace fs = std::filesystem;

fs::path file_named_by(const fs::path& path) {
    std::error_code error;
    if (!fs::is_symlink(path_status(path, error, Links::not_followed))) return path;
    // A link to nothing yet names the file it would point at.
    fs::path target = fs::weakly_canonical(path, error);
    return error ? path : target;
}

}  // namespace quenwick
