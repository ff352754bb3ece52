#pragma once

#include <filesystem>
#include <system_error>
#include <vector>

namespace quenwick {

// Folders made, listed, removed and synced, whatever the length of their paths.

// Creates the folder and every missing folder above it, whatever the length of its path (on
// Windows through the long form "\\?\", which the C++ library there does not take). A folder
// already there is no failure; a file in its place is.
void create_folders(const std::filesystem::path& folder, std::error_code& error);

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

// Sends a folder's list of names to the disk, so that a rename in it survives a crash. Best
// effort: the rename has happened whatever the sync says. Windows writes renames through, and
// nothing is done there.
void sync_folder(const std::filesystem::path& folder) noexcept;

}  // namespace quenwick
