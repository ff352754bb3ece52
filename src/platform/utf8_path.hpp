#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quenwick {

// The one way between UTF-8 text and paths: right on Windows too, where the narrow
// std::filesystem constructors take the ANSI code page, not UTF-8.
std::filesystem::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace quenwick
