#pragma once

#include <filesystem>

#include "cleaning/platform_rules.hpp"

namespace quenwick {

// Extracts every entry of the archive into folder, in central-directory order, with the names
// that entry_path gives: directory entries make directories, a later entry overwrites an earlier
// one of the same name, and nothing is written outside folder. The archive is closed before the
// function returns. Throws zip::Error or FileFailure.
void extract_archive(const std::filesystem::path& archive, const std::filesystem::path& folder,
                     const PlatformRules& rules);

}  // namespace quenwick
