#pragma once

#include <filesystem>
#include <system_error>
#include <vector>

namespace quenwick {

// One entry of a folder, as the folder itself tells of it (a link is not followed).
struct FolderEntry {
    std::filesystem::path path;
    bool folder = false;
    bool regular_file = false;
};

// The entries of a folder, whatever the length of its path; what was found before an error sets
// error.
std::vector<FolderEntry> list_folder(const std::filesystem::path& folder, std::error_code& error);

// Removes a folder and everything in it, whatever the length of the paths inside; where the
// owner's rights (a read-only folder, on Windows a read-only file) stop it, they are given back
// and the removal is tried again. Links are removed, never followed. error tells of what stayed.
void remove_tree(const std::filesystem::path& folder, std::error_code& error);

}  // namespace quenwick
