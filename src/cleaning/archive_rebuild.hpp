#pragma once

#include <filesystem>
#include <vector>

#include "cleaning/platform_rules.hpp"
#include "zip/zip_writer.hpp"

namespace quenwick {

// The files under folder in the order they are archived: the files of a directory in listing
// order, then its subdirectories in listing order, each in the same way. Names are relative to
// folder with "/" between components; times and modes are the files' own. Throws FileFailure.
std::vector<zip::FileSource> archive_sources(const std::filesystem::path& folder);

// Replaces the archive with a new one of the files under folder. The new archive is written
// beside it, read back and checked entry by entry (size and CRC-32) against what was written,
// given the archive's permission bits, and renamed over it in one step. On any failure the new
// file is removed and the archive is left as it was. Throws FileFailure.
void rebuild_archive(const std::filesystem::path& archive, const std::filesystem::path& folder,
                     const PlatformRules& rules);

}  // namespace quenwick
