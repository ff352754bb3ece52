#pragma once

// Windows only: which reparse points are links.

#include <cstdint>
#include <filesystem>

namespace quenwick {

// Whether an entry of these attributes and reparse tag (as a folder's listing gives them) is a
// link, which is never followed as a file or folder of its own: a symbolic link or a junction.
// Other reparse points (OneDrive's and other sync clients' placeholders, deduplicated files) are
// the files and folders they show as.
bool is_windows_link(std::uint32_t attributes, std::uint32_t reparse_tag);

// The same of the entry that a path names, looked up in its folder; false when it cannot be.
bool names_windows_link(const std::filesystem::path& path);

}  // namespace quenwick
