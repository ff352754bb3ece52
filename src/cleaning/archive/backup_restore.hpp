#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quenwick {

// What a backup's name adds to its archive's. The same functions serve for the first original,
// with its suffix (first_original.hpp).
inline constexpr std::string_view backup_suffix = ".backup";

// True when the name ends in ".miz.backup" (".miz" and the suffix), in any case.
bool has_miz_backup_extension(std::string_view utf8_name, std::string_view suffix = backup_suffix);

// The archive a backup belongs to: its path without the final ".backup" (in any case).
std::filesystem::path archive_of_backup(const std::filesystem::path& backup,
                                        std::string_view suffix = backup_suffix);

// Puts "X.miz.backup" back as "X.miz": the backup's bytes go to a temporary file beside the
// archive, are forced to disk, take the backup's times and permission bits, and replace the
// archive in one rename, so the archive is at every moment either the old one or the restored
// one. The backup stays. A symbolic link in the archive's place keeps pointing where it did and
// its target is restored. Returns "Restored from X.miz.backup" or an "Error: " text that names
// what failed on which file. Never throws. With another suffix, the same from that copy
// ("Restored from X.miz.original").
std::string restore_backup(const std::filesystem::path& backup_path,
                           std::string_view suffix = backup_suffix);

}  // namespace quenwick
