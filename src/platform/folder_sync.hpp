#pragma once

#include <filesystem>

namespace quenwick {

// Sends a folder's list of names to the disk, so that a rename in it survives a crash. Best
// effort: the rename has happened whatever the sync says. Windows writes renames through, and
// nothing is done there.
void sync_folder(const std::filesystem::path& folder) noexcept;

}  // namespace quenwick
