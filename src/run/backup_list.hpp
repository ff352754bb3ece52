#pragma once

#include <filesystem>
#include <string_view>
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

// What puts each archive back as it was first found: its first original where there is one,
// otherwise its backup, which then holds the archive as the first run found it (a backup is
// kept as the original before anything else replaces it). For a folder, every entry that
// list_originals or list_backups takes, less each backup whose archive has a first original;
// for an archive, "X.miz.original" when it is there, else "X.miz.backup"; for an original, that
// file; anything else: none. A listing that fails sets `error` and yields nothing.
std::vector<std::filesystem::path> list_first_originals(const std::filesystem::path& path,
                                                        std::error_code& error);

// Among backups and originals found otherwise (a walk through subfolders), in their order, the
// same choice: each backup whose archive has a first original is left out.
std::vector<std::filesystem::path> first_originals_among(std::vector<std::filesystem::path> copies);

// Whether a name is a backup's or a first original's, in any case.
bool has_miz_copy_extension(std::string_view utf8_name);

}  // namespace quenwick
