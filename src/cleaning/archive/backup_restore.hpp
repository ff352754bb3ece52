#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quenwick {

// True when the name ends in ".miz.backup", in any case.
bool has_miz_backup_extension(std::string_view utf8_name);

// The archive a backup belongs to: its path without the final ".backup" (in any case).
std::filesystem::path archive_of_backup(const std::filesystem::path& backup);

// Puts "X.miz.backup" back as "X.miz": the backup's bytes go to a temporary file beside the
// archive, are forced to disk, take the backup's times and permission bits, and replace the
// archive in one rename, so the archive is at every moment either the old one or the restored
// one. The backup stays. A symbolic link in the archive's place keeps pointing where it did and
// its target is restored. Returns "Restored from X.miz.backup" or an "Error: " text that names
// what failed on which file. Never throws.
std::string restore_backup(const std::filesystem::path& backup_path);

}  // namespace quenwick
