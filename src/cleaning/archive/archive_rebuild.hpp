#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <vector>

#include "cleaning/archive/archive_extraction.hpp"
#include "cleaning/archive/archive_file.hpp"
#include "platform/platform_rules.hpp"
#include "zip/zip_writer.hpp"

namespace quenwick {

// The files under folder in the order they are archived: the files of a directory in listing
// order, then its subdirectories in listing order, each in the same way. Names are relative to
// folder with "/" between components; times and modes are the files' own. The folder skipped
// (the carried entries', see ExtractedEntries) is left out. Throws FileFailure.
std::vector<zip::FileSource> archive_sources(const std::filesystem::path& folder,
                                             const std::filesystem::path& skipped = {});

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

// What the working files stand in for, from the archive that was read: a file that still stands
// in for an entry (see StandInFiles) takes the entry's Deflate data as it stands or, a stored
// entry, its bytes compressed (their CRC-32 checked again), read through the one open file, and
// is not read; one that stands in for bytes in memory (the edited mission) takes those,
// compressed. The carried entries are archived after the others, under their own
// names.
struct UnchangedEntries {
    const zip::Reader* reader = nullptr;  // of file
    ArchiveFile* file = nullptr;          // closed once the new archive is written
    ExtractedEntries files;               // the stand-ins and the carried entries
};

// Replaces the archive with a new one of the files under folder and the carried entries. The new
// archive is written beside it, read back and checked entry by entry against what was written (an
// entry we compressed is decoded and its size and CRC-32 checked; one whose compressed data was
// copied from an entry of the archive read, which extraction decoded and checked, is checked by its
// header fields and the CRC-32 of its compressed bytes against that entry's), given the archive's
// permission bits, and renamed over it in one step, unless the archive is no
// longer the file that was read (read: its identity then), which throws ArchiveChanged. On any
// failure the new file is removed and the archive is left as it was. files_read is called once
// nothing under folder is read any more, while the new archive is still to be checked and sent
// to disk (the caller may then remove folder). Throws FileFailure.
void rebuild_archive(const std::filesystem::path& archive, const std::filesystem::path& folder,
                     const PlatformRules& rules, const FileIdentity& read,
                     UnchangedEntries unchanged = {}, const std::function<void()>& files_read = {});

}  // namespace quenwick
