#pragma once

#include <filesystem>

namespace quenwick {

// The file that a path names, for work on it in place: a link's target, so that the link stays
// a link and what it points at is cleaned or restored. Any other path is given back as it is.
std::filesystem::path file_named_by(const std::filesystem::path& path);

// The path with every short (8.3) name in it made the long name it stands for, as Windows keeps
// both; elsewhere, and where there is none or the file cannot be found, the path as it is.
std::filesystem::path long_name_of(const std::filesystem::path& path);

}  // namespace quenwick
