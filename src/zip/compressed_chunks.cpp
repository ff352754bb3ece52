/*
 * Hands out an entry's compressed bytes from the archive input, either as views straight into it
 * or as copies read into a buffer, and throws EntryFault when a read comes up short.
 * CompressedChunks::next moves offset_ and remaining_ forward by each chunk until remaining_
 * reaches zero. whole_range instead gives one contiguous range in a single call.
 */
#include "zip/compressed_chunks.hpp"

#include <algorithm>

namespace quenwick::zip {

namespace {

// The compression libraries count in 32-bit units.
constexpr std::uint64_t largest_view = 1u << 30;

}  // namespace

CompressedChunks::CompressedChunks(const EntryData& entry, std::uint64_t first,
                                   std::uint64_t length, std::size_t chunk_size)
    : input_(entry.input),
      offset_(first),
      remaining_(length),
      chunk_size_(chunk_size),
      buffer_(entry.buffers.chunk) {}

CompressedChunks::Chunk CompressedChunks::next() {
    if (remaining_ == 0) return {};
    // A view covers at most 1 GiB, so its size fits the libraries' 32-bit counters; for example, 3
    // GiB left is given as three views.
    const std::size_t viewed = static_cast<std::size_t>(std::min(remaining_, largest_view));
    if (const unsigned char* bytes = input_.view(offset_, viewed)) {
        offset_ += viewed;
        remaining_ -= viewed;
        return {bytes, viewed};
    }
    // When the input gives no view, each call reads at most chunk_size bytes into buffer_, the one
    // lease held across all calls.
    const std::size_t size =
        static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, chunk_size_));
    // No more than the entry needs: a small entry's copy maps in no buffer of a whole chunk.
    unsigned char* buffer = buffer_.get(size);
    if (!input_.read(offset_, buffer, size)) {
        throw EntryFault("is truncated: its data cannot be read");
    }
    offset_ += size;
    remaining_ -= size;
    return {buffer, size};
}

const unsigned char* whole_range(const EntryData& entry, std::uint64_t first, std::size_t length,
                                 std::unique_ptr<unsigned char[]>& holder) {
    if (const unsigned char* bytes = entry.input.view(first, length)) return bytes;
    // At least one byte is allocated, so a zero length still gives a non-null pointer.
    holder = std::make_unique_for_overwrite<unsigned char[]>(std::max<std::size_t>(length, 1));
    if (!entry.input.read(first, holder.get(), length)) {
        throw EntryFault("is truncated: its data cannot be read");
    }
    return holder.get();
}

const unsigned char* whole_range(const EntryData& entry, std::uint64_t first, std::size_t length,
                                 BufferLease& buffer) {
    if (const unsigned char* bytes = entry.input.view(first, length)) return bytes;
    unsigned char* data = buffer.get(length);
    if (!entry.input.read(first, data, length)) {
        throw EntryFault("is truncated: its data cannot be read");
    }
    return data;
}

}  // namespace quenwick::zip
