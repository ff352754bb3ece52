#pragma once

#include <filesystem>

namespace quenwick {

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
