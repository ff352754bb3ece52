#pragma once

#include <cstdint>
#include <memory>

#include "zip/decompressors.hpp"
#include "zip/reusable_buffer.hpp"

namespace quenwick::zip {

// An entry's compressed bytes in order, one chunk at a time: straight from the buffer when the
// archive is in memory, else read into the reader's chunk buffer, chunk_size bytes at a time.
class CompressedChunks {
public:
    struct Chunk {
        const unsigned char* data = nullptr;
        std::size_t size = 0;  // 0 once every byte was given
    };

    CompressedChunks(const EntryData& entry, std::uint64_t first, std::uint64_t length,
                     std::size_t chunk_size = 256 * 1024);
    Chunk next();
    bool done() const { return remaining_ == 0; }

private:
    ArchiveInput& input_;
    std::uint64_t offset_;
    std::uint64_t remaining_;
    std::size_t chunk_size_;
    BufferLease buffer_;
};

// The whole range [first, first + length) in memory: in place, or read into holder.
const unsigned char* whole_range(const EntryData& entry, std::uint64_t first, std::size_t length,
                                 std::unique_ptr<unsigned char[]>& holder);
// The same, read into buffer when it is not in place.
const unsigned char* whole_range(const EntryData& entry, std::uint64_t first, std::size_t length,
                                 BufferLease& buffer);

}  // namespace quenwick::zip
