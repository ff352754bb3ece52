#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cleaning/archive/stand_in_files.hpp"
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
    // The files whose data is held elsewhere (carried ones too), with the index of their entry
    // in reader.files() or, for the mission, its bytes.
    StandInFiles stand_ins;
    std::filesystem::path carried_folder;  // inside the working directory; empty: none carried
    std::vector<CarriedEntry> carried;     // in the archive's order; of two of one name, the later
};

struct ExtractionOptions {
    // The data that a cleaning holds elsewhere is not written (see StandInFiles): an entry that
    // decodes as one whole Deflate stream (zip::Extraction::exact), whose compressed bytes the
    // rebuild copies, gets its file, left empty; so does a stored entry, whose bytes the rebuild
    // reads from the archive, and the top-level `mission`, whose bytes are kept in memory.
    bool leave_held_data_unwritten = false;
};

// Extracts every entry of the reader's archive into folder, in central-directory order, with
// the names that entry_path gives: directory entries make directories (one that names the folder
// itself, such as "./", or a device, is passed over), a later entry overwrites an earlier one of
// the same name, entries with a device name are carried, and nothing is written outside folder
// and never to a device. The entries may be extracted on two threads, so the reader must read an
// open file (zip::OpenFile) or memory; the result, the folder's listing order and the failure
// thrown (the first in the archive's order) are those of extracting in turn. archive is the path
// for messages. Every entry's data is decoded and checked against its CRC-32, written or not.
// Throws zip::Error or FileFailure.
ExtractedEntries extract_archive(const zip::Reader& reader, const std::filesystem::path& archive,
                                 const std::filesystem::path& folder, const PlatformRules& rules,
                                 ExtractionOptions options = {});

// The bytes that a working file stands in for, as they are now: held ones given up, an entry's
// decoded again from the reader's archive. None when the file holds its own data. Throws
// zip::Error or std::system_error.
std::optional<std::string> take_stand_in_bytes(const std::filesystem::path& file,
                                               ExtractedEntries& extracted,
                                               const zip::Reader& reader);

// The same, opening the archive at its path; it is closed before the function returns.
void extract_archive(const std::filesystem::path& archive, const std::filesystem::path& folder,
                     const PlatformRules& rules);

}  // namespace quenwick
