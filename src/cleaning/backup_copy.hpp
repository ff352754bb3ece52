#pragma once

#include <filesystem>

namespace quenwick {

// The path of an archive's backup: its own path with ".backup" appended.
std::filesystem::path backup_path(const std::filesystem::path& archive);

// Replaces the backup with a byte copy of the archive that carries its modification and access
// times and permission bits. The copy is complete and on disk before it takes the backup's name,
// so an older backup survives a crash in the middle. Throws FileFailure
// ("cannot copy 'a.miz' to 'a.miz.backup': ...").
void make_backup(const std::filesystem::path& archive, const std::filesystem::path& backup);

}  // namespace quenwick
