#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quenwick {

// A folder may list two names that differ only in case, "Op.miz" and "OP.miz", while opening a
// name there ignores case (Wine on a Linux folder, a network share): then "OP.miz.backup" opens
// "Op.miz.backup", and the two archives would share one backup. Only where both hold (the folder
// is asked by opening a case variant of the name that it does not list) is a name a clash.

// For a cleaning: the name of another file in the archive's folder whose name differs from the
// archive's only in case, where the two cannot be told apart by name. Neither may then be backed
// up, as their backups would be one file. Empty when there is no such file.
std::optional<std::string> archive_name_clash(const std::filesystem::path& archive);

// For a restore from backup to archive: the name of another file in their folder whose name
// differs from either of theirs only in case, where the backup or the archive is not listed
// under its own name (the backup read could be another archive's, or the archive written could
// be another one). Empty when there is no such clash.
std::optional<std::string> restore_name_clash(const std::filesystem::path& backup,
                                              const std::filesystem::path& archive);

}  // namespace quenwick
