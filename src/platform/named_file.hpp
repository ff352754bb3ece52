#pragma once

#include <filesystem>

namespace quenwick {

// The file that a path names, for work on it in place: a link's target, so that the link stays
// a link and what it points at is cleaned or restored. Any other path is given back as it is.
std::filesystem::path file_named_by(const std::filesystem::path& path);

}  // namespace quenwick
