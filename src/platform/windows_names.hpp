#pragma once

// Windows only: the names that the Win32 calls of this folder are given, and which of the
// entries they name are links.

#include <cstdint>
#include <filesystem>
#include <string>

namespace quenwick {

// The path as the system reads it, in the long form ("\\?\C:\...", "\\?\UNC\server\...") once it
// is long enough to need it, so that paths of any length work; a shorter one goes as it is, so
// that the system's own reading of it (trailing dots and spaces dropped) stays.
std::wstring win32_name(const std::filesystem::path& path);

// The same, in the long form whatever the length.
std::wstring win32_long_name(const std::filesystem::path& path);

// Whether an entry of these attributes and reparse tag (as a folder's listing gives them) is a
// link, which is never followed as a file or folder of its own: a symbolic link or a junction.
// Other reparse points (OneDrive's and other sync clients' placeholders, deduplicated files) are
// the files and folders they show as.
bool is_windows_link(std::uint32_t attributes, std::uint32_t reparse_tag);

// The same of the entry that a path names, looked up in its folder; false when it cannot be.
bool names_windows_link(const std::filesystem::path& path);

}  // namespace quenwick
