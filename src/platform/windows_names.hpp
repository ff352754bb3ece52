#pragma once

// Windows only: the names that the Win32 calls of this folder are given.

#include <filesystem>
#include <string>

namespace quenwick {

// The path as the system reads it, in the long form ("\\?\C:\...", "\\?\UNC\server\...") once it
// is long enough to need it, so that paths of any length work; a shorter one goes as it is, so
// that the system's own reading of it (trailing dots and spaces dropped) stays.
std::wstring win32_name(const std::filesystem::path& path);

// The same, in the long form whatever the length.
std::wstring win32_long_name(const std::filesystem::path& path);

}  // namespace quenwick
