#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cleaning/archive/archive_file.hpp"
#include "cleaning/archive/archive_plan.hpp"
#include "cleaning/archive/entry_data.hpp"
#include "platform/platform_rules.hpp"
#include "zip/zip_reader.hpp"

namespace quenwick {

// The archive's path named another file, or the file had been written, when it was to be
// replaced: the new archive was removed and the file left as it is.
class ArchiveChanged : public std::runtime_error {
public:
    explicit ArchiveChanged(const std::filesystem::path& archive)
        : std::runtime_error("the archive changed while it was being cleaned"), archive_(archive) {}
    const std::filesystem::path& archive() const { return archive_; }

private:
    std::filesystem::path archive_;
};

// What the new archive is made of: the plan's entries in its order, each with the data of its
// entry of the archive read (see ReadEntry), read through the one open file, except the mission,
// which takes the edited bytes. Every entry carries the time of the run and the mode a new file
// would have (new_entry_mode).
struct RebuildInput {
    const zip::Reader* reader = nullptr;  // of file
    ArchiveFile* file = nullptr;          // closed once the new archive is written
    const ArchivePlan* plan = nullptr;
    std::vector<ReadEntry>* entries = nullptr;  // by entry of the archive read; held ones given up
    std::string* mission = nullptr;  // the edited mission's bytes, given up to the rebuild
};

// Replaces the archive with a new one of the input. The new archive is written beside it, read
// back and checked entry by entry against what was written (an entry we compressed is decoded and
// its size and CRC-32 checked; one whose compressed data was copied from an entry of the archive
// read, which was decoded and checked, is checked by its header fields and the CRC-32 of its
// compressed bytes against that entry's), given the archive's permission bits, and renamed over it
// in one step, unless the archive is no longer the file that was read (read: its identity then),
// which throws ArchiveChanged. On any failure the new file is removed and the archive is left as
// it was. when_written, if given, is called once the new archive is written, before it is read
// back. Throws FileFailure.
void rebuild_archive(const std::filesystem::path& archive, const PlatformRules& rules,
                     const FileIdentity& read, const RebuildInput& input,
                     const std::function<void()>& when_written = {});

}  // namespace quenwick
