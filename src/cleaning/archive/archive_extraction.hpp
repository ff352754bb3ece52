#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/platform_rules.hpp"
#include "zip/zip_reader.hpp"

namespace quenwick {

// Where an entry that the working directory cannot hold under its own name went: one whose path
// has a device name in it under the rules ("COM1.txt", "l10n/DEFAULT/nul.ogg"), which Windows
// would open as the device. Its data is extracted under its number into a folder of its own, which
// the rebuild does not walk, and it is archived again under its name, its bytes unchanged.
struct CarriedEntry {
    std::string name;            // as archived: the name entry_path gives, "/" between components
    std::filesystem::path file;  // its data
};

// What the extraction left in the working directory besides the files under their names.
struct ExtractedEntries {
    // The files that hold exactly an entry's data as one whole Deflate stream gave it
    // (zip::Extraction::exact), with the index of that entry in reader.files(); carried ones too.
    std::map<std::filesystem::path, std::size_t> exact;
    std::filesystem::path carried_folder;  // inside the working directory; empty: none carried
    std::vector<CarriedEntry> carried;     // in the archive's order; of two of one name, the later
};

// Extracts every entry of the reader's archive into folder, in central-directory order, with
// the names that entry_path gives: directory entries make directories (one that names the folder
// itself, such as "./", or a device, is passed over), a later entry overwrites an earlier one of
// the same name, entries with a device name are carried, and nothing is written outside folder
// and never to a device. The entries may be extracted on two threads, so the reader must read an
// open file (zip::OpenFile) or memory; the result, the folder's listing order and the failure
// thrown (the first in the archive's order) are those of extracting in turn. archive is the path
// for messages. Throws zip::Error or FileFailure.
ExtractedEntries extract_archive(const zip::Reader& reader, const std::filesystem::path& archive,
                                 const std::filesystem::path& folder, const PlatformRules& rules);

// The same, opening the archive at its path; it is closed before the function returns.
void extract_archive(const std::filesystem::path& archive, const std::filesystem::path& folder,
                     const PlatformRules& rules);

}  // namespace quenwick
