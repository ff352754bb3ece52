#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "cleaning/archive/archive_plan.hpp"
#include "zip/zip_reader.hpp"

namespace quenwick {

// Where the rebuild finds the data of an entry of the archive read.
enum class EntryData : char {
    none,    // a directory, or an entry that a later one of its name replaced
    copied,  // one whole Deflate stream, proven: its compressed bytes are copied as they stand
    stored,  // stored: its bytes are read again from the archive and compressed
    held,    // decoded into memory (bzip2, LZMA, the mission, Deflate that is not one stream)
};

struct ReadEntry {
    EntryData data = EntryData::none;
    std::string bytes;  // held data
};

// Every entry of the reader's archive decoded once and checked against its CRC-32 and size, in
// memory (nothing is written anywhere): what the rebuild needs of each is kept, as the plan says.
// The entries may be read on two threads, so the reader must read an open file (zip::OpenFile) or
// memory; the failure thrown is the first in the archive's order, counting the plan's own
// (ArchivePlan::failed_at). The mission is decoded into mission_room's memory (see
// mission_buffer). Throws zip::Error or FileFailure.
std::vector<ReadEntry> read_entries(const zip::Reader& reader, const ArchivePlan& plan,
                                    std::string mission_room = {});

}  // namespace quenwick
