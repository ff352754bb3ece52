#pragma once

#include <cstddef>
#include <filesystem>
#include <map>

#include "platform/platform_rules.hpp"
#include "zip/zip_reader.hpp"

namespace quenwick {

// Extracts every entry of the reader's archive into folder, in central-directory order, with
// the names that entry_path gives: directory entries make directories (one that names the folder
// itself, such as "./", is passed over), a later entry overwrites
// an earlier one of the same name, and nothing is written outside folder. The entries may be
// extracted on two threads, so the reader must read an open file (zip::OpenFile) or memory; the
// result, the folder's listing order and the failure thrown (the first in the archive's order)
// are those of extracting in turn. archive is the path for messages. Throws zip::Error or
// FileFailure.
// Returns the files that hold exactly an entry's data as one whole Deflate stream gave it
// (zip::Extraction::exact), with the index of that entry in reader.files().
using ExactEntries = std::map<std::filesystem::path, std::size_t>;
ExactEntries extract_archive(const zip::Reader& reader, const std::filesystem::path& archive,
                             const std::filesystem::path& folder, const PlatformRules& rules);

// The same, opening the archive at its path; it is closed before the function returns.
void extract_archive(const std::filesystem::path& archive, const std::filesystem::path& folder,
                     const PlatformRules& rules);

}  // namespace quenwick
