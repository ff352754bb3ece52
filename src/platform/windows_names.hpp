#pragma once

#include <filesystem>
#include <string>

namespace quenwick {

// The name to give the Win32 calls of this folder for a path. Windows only.
std::wstring win32_name(const std::filesystem::path& path);

}  // namespace quenwick
