/*
 * Answers path_status and its kin on POSIX from stat and lstat, mapping the mode to
 * std::filesystem's types and permission bits; long names are the path unchanged here.
 */
#include <sys/stat.h>

#include <cerrno>

#include "platform/path_status.hpp"
#include "platform/system_error.hpp"

namespace quenwick {

namespace fs = std::filesystem;

namespace {

fs::file_type type_of(mode_t mode) {
    if (S_ISREG(mode)) return fs::file_type::regular;
    if (S_ISDIR(mode)) return fs::file_type::directory;
    if (S_ISLNK(mode)) return fs::file_type::symlink;
    if (S_ISCHR(mode)) return fs::file_type::character;
    if (S_ISBLK(mode)) return fs::file_type::block;
    if (S_ISFIFO(mode)) return fs::file_type::fifo;
    if (S_ISSOCK(mode)) return fs::file_type::socket;
    return fs::file_type::unknown;
}

}  // namespace

PathStatus path_status(const fs::path& path, std::error_code& error, Links links) {
    error.clear();
    struct stat info {};
    const int looked =
        links == Links::followed ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    if (looked != 0) {
        // Nothing there is no failure, as std::filesystem::exists has it.
        if (errno == ENOENT || errno == ENOTDIR) return {fs::file_status(fs::file_type::not_found)};
        error = last_system_error();
        return {fs::file_status(fs::file_type::none)};
    }
    PathStatus status;
    status.status =
        fs::file_status(type_of(info.st_mode), static_cast<fs::perms>(info.st_mode & 07777));
    if (S_ISREG(info.st_mode)) status.size = static_cast<std::uint64_t>(info.st_size);
    return status;
}

void set_path_permissions(const fs::path& path, fs::perms permissions, std::error_code& error) {
    fs::permissions(path, permissions, fs::perm_options::replace, error);
}

fs::path long_name_of(const fs::path& path) { return path; }

fs::path whole_path(const fs::path& path) {
    std::error_code code;
    fs::path whole = fs::weakly_canonical(path, code);
    // When weakly_canonical fails, as on a part it may not look into, the absolute path is the
    // answer, its links not followed.
    return code ? fs::absolute(path) : whole;
}

}  // namespace quenwick
