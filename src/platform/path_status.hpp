#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>

namespace quenwick {

// What std::filesystem tells of a path, and more, whatever the length of the path (the C++
// library of the Windows build takes none past 260 characters, nor the long form "\\?\"): the
// one question asked of a path by its name, and the file that it names. Which file it is, is asked
// of the file itself (identity_of in native_file.hpp).

// Whether a link that the path names is followed to what it points at.
enum class Links { followed, not_followed };

// How the path stood when it was looked at.
struct PathStatus {
    std::filesystem::file_status status;  // type and permission bits
    std::uint64_t size = 0;               // a regular file's bytes
    // Windows' Hidden and System attributes, which a copy or replacement keeps; none elsewhere.
    std::uint32_t kept_attributes = 0;

    std::filesystem::file_type type() const { return status.type(); }
    std::filesystem::perms permissions() const { return status.permissions(); }
    // For std::filesystem's own questions: exists, is_directory, is_regular_file, is_symlink.
    operator std::filesystem::file_status() const { return status; }
};

// The path's status; nothing there is file_type::not_found with error clear (as
// std::filesystem::exists takes it). On Windows a read-only file has no write bits, and a name
// that Windows keeps for a device is never opened.
PathStatus path_status(const std::filesystem::path& path, std::error_code& error,
                       Links links = Links::followed);

// The size in bytes of the regular file that the path names, links followed; error set when it
// names none (nothing there, a folder) or cannot be looked at.
std::uintmax_t path_file_size(const std::filesystem::path& path, std::error_code& error);

// Gives the file these permission bits (on Windows only whether it is read-only: its owner may
// not write to it).
void set_path_permissions(const std::filesystem::path& path, std::filesystem::perms permissions,
                          std::error_code& error);

// The file that a path names, for work on it in place: a link's target, so that the link stays
// a link and what it points at is cleaned or restored. Any other path is given back as it is.
std::filesystem::path file_named_by(const std::filesystem::path& path);

// The path with every short (8.3) name in it made the long name it stands for, as Windows keeps
// both; elsewhere, and where there is none or the file cannot be found, the path as it is.
std::filesystem::path long_name_of(const std::filesystem::path& path);

// The path made whole, in the one form that its spellings share: absolute, without "." and
// "..", on POSIX with the links on its way followed as far as it exists, on Windows in the long
// form (the C++ library there misreads "\\?\" paths): "C:/a", "C:\b\..\a" and "\\?\C:\a"
// all give "\\?\C:\a". The case of its letters is kept.
std::filesystem::path whole_path(const std::filesystem::path& path);

}  // namespace quenwick
