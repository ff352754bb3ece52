#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>

namespace quenwick {

// What std::filesystem tells of a path, whatever the length of the path (the C++ library of the
// Windows build takes none past 260 characters, nor the long form "\\?\").

// The path's type and permission bits, links followed; nothing there is file_type::not_found
// with error clear (as std::filesystem::exists takes it). On Windows a read-only file has no
// write bits, and a name that Windows keeps for a device is never opened.
std::filesystem::file_status path_status(const std::filesystem::path& path, std::error_code& error);

// The same of the path itself: a link is a symlink, not followed.
std::filesystem::file_status path_link_status(const std::filesystem::path& path,
                                              std::error_code& error);

// The file's size in bytes, links followed; error set when it cannot be looked at.
std::uintmax_t path_file_size(const std::filesystem::path& path, std::error_code& error);

// Gives the file these permission bits (on Windows only whether it is read-only: its owner may
// not write to it).
void set_path_permissions(const std::filesystem::path& path, std::filesystem::perms permissions,
                          std::error_code& error);

}  // namespace quenwick
