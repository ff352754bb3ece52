#pragma once

#include <filesystem>
#include <system_error>
#include <vector>

namespace quenwick {

// The backups a restore takes for an existing path, each to be given to restore_backup:
// - a folder: every entry directly inside it whose name ends in ".miz.backup" in any case, of
//   whatever kind, in the order of the listing;
// - a file named like a backup: that file;
// - a file with a ".miz" name: the backup beside it, "X.miz.backup", even when there is none, so
//   that the restore says so;
// - any other file: none.
// A listing that fails sets `error` and yields nothing.
std::vector<std::filesystem::path> list_backups(const std::filesystem::path& path,
                                                std::error_code& error);

// The same for the first originals ("X.miz.original"), each to be given to restore_original.
std::vector<std::filesystem::path> list_originals(const std::filesystem::path& path,
                                                  std::error_code& error);

}  // namespace quenwick
