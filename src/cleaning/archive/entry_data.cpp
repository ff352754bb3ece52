#include "cleaning/archive/entry_data.hpp"

#include <algorithm>
#include <cstdint>
#include <thread>

#include "cleaning/archive/file_failure.hpp"
#include "cleaning/archive/mission_file.hpp"
#include "cleaning/archive/work_from_both_ends.hpp"

namespace quenwick {

namespace {

// Below this much data in all, a second thread does not pay off.
constexpr std::uint64_t parallel_size = std::uint64_t{1} << 20;

// The most room that the mission is given, mapped in, before it is decoded: what the reader
// decodes in one call at most. A damaged header may declare far more than the data holds; a
// mission that is truly larger grows as its data comes.
constexpr std::size_t largest_mission_room = std::size_t{64} << 20;

// The room to reserve for an entry's data in memory: its declared size, unless its compressed
// data could not give that much (Deflate's largest ratio), as a damaged header may claim.
std::size_t room_for(const zip::FileHeader& file) {
    const std::uint64_t plausible =
        file.compressed_size > (UINT64_MAX - 1024) / zip::deflate_largest_ratio
            ? UINT64_MAX
            : file.compressed_size * zip::deflate_largest_ratio + 1024;
    return static_cast<std::size_t>(std::min(file.uncompressed_size, plausible));
}

// Two threads pay off when there are two cores and enough data to share between them.
bool worth_two_threads(const std::vector<zip::FileHeader>& files, std::size_t count) {
    if (std::thread::hardware_concurrency() < 2 || count < 2) return false;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        total += std::min(files[i].uncompressed_size, parallel_size);
        if (total >= parallel_size) return true;
    }
    return false;
}

// Decodes and checks one entry with the reading thread's buffers, keeping what the rebuild needs
// of it.
ReadEntry read_one(const zip::Reader& reader, const zip::FileHeader& file, bool kept, bool mission,
                   zip::ThreadBuffers& buffers, std::string& mission_room) {
    ReadEntry read;
    if (file.is_directory()) return read;
    const auto held = [&] {
        // The mission's room has space for an edit that makes it grow.
        read.bytes = mission ? mission_buffer(std::min(room_for(file), largest_mission_room),
                                              std::move(mission_room))
                             : std::string();
        if (!mission) read.bytes.reserve(room_for(file));
        reader.extract_into(file, read.bytes, &buffers);
        read.data = EntryData::held;
    };
    if (mission) {
        held();
        return read;
    }
    const bool stored =
        file.method == zip::method_store && file.compressed_size == file.uncompressed_size;
    if (!kept || file.method == zip::method_deflate || stored) {
        const zip::Extraction found = reader.verify_concurrently(file, buffers);
        if (!kept) return read;
        if (stored) {
            read.data = EntryData::stored;
            return read;
        }
        if (found.exact) {
            read.data = EntryData::copied;
            return read;
        }
    }
    // Not one whole stream (rare): decoded again, into memory, for the rebuild to compress.
    held();
    return read;
}

}  // namespace

std::vector<ReadEntry> read_entries(const zip::Reader& reader, const ArchivePlan& plan,
                                    std::string mission_room) {
    const std::vector<zip::FileHeader>& files = reader.files();
    const std::size_t count = plan.failed_at.value_or(files.size());
    const std::optional<std::size_t> mission =
        plan.mission ? std::optional(plan.entries[*plan.mission].source) : std::nullopt;
    std::vector<ReadEntry> entries(files.size());
    // Each entry is decoded with the buffers of the thread that reads it, kept from archive to
    // archive.
    zip::ThreadBuffers own;  // for a thread outside the pool: one at a time, this one
    const auto read = [&](std::size_t i) {
        zip::ThreadBuffers& buffers = zip::ThreadBuffers::of_this_thread_or(own);
        entries[i] =
            read_one(reader, files[i], plan.kept[i] != 0, i == mission, buffers, mission_room);
        buffers.trim();
    };
    if (worth_two_threads(files, count)) {
        // This thread reads from the front, a second one from the back.
        work_from_both_ends(count, [&](std::size_t i, bool) { read(i); });
    } else {
        for (std::size_t i = 0; i < count; ++i) read(i);
    }
    if (plan.failed_at) throw FileFailure(plan.failure);
    return entries;
}

}  // namespace quenwick
