#pragma once

#include <filesystem>

#include "cleaning/archive_file.hpp"

namespace quenwick {

// The path of an archive's backup: its own path with ".backup" appended.
std::filesystem::path backup_path(const std::filesystem::path& archive);

// Replaces the backup with a byte copy of the open archive that carries its modification and
// access times and permission bits. Every write is checked, the copy is sent to disk and read
// back, and only when it holds exactly the bytes read (size and CRC-32) does it take the
// backup's name, so an older backup survives a full disk or a crash. archive is the path for
// messages. Throws FileFailure ("cannot copy 'a.miz' to 'a.miz.backup': the disk is full").
void make_backup(const ArchiveFile& source, const std::filesystem::path& archive,
                 const std::filesystem::path& backup);

// The same, opening the archive at its path.
void make_backup(const std::filesystem::path& archive, const std::filesystem::path& backup);

}  // namespace quenwick
