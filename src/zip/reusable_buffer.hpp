#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>

#include "platform/memory_pages.hpp"

namespace quenwick::zip {

// A buffer that outlives one use and only grows: mapping in fresh memory for a large entry can
// take longer than decompressing it.
struct ReusableBuffer {
    std::unique_ptr<unsigned char[]> data;
    std::size_t capacity = 0;
    bool busy = false;

    // At least size bytes, their contents unspecified. Fresh memory is mapped in at once when
    // it is all to be written (prefaulted), else page by page as it is touched.
    unsigned char* reserve(std::size_t size, bool prefaulted) {
        size = std::max<std::size_t>(size, 1);
        if (size > capacity) {
            // The old buffer goes first, so that growing never holds both.
            data.reset();
            capacity = 0;
            data = std::make_unique_for_overwrite<unsigned char[]>(size);
            capacity = size;
            if (prefaulted) prefault(data.get(), size);
        }
        return data.get();
    }

    // Gives the memory back when there is more of it than limit bytes.
    void release_above(std::size_t limit) {
        if (capacity <= limit) return;
        data.reset();
        capacity = 0;
    }
};

// The buffers of decompression, kept by a Reader from entry to entry and freed
// when it closes, so that the memory is there for whatever the caller does next.
struct DecodeBuffers {
    ReusableBuffer compressed;
    ReusableBuffer uncompressed;
    ReusableBuffer chunk;  // compressed data read a chunk at a time
};

// Holds a ReusableBuffer for one use. Should the buffer be in use already (a sink that reads
// another entry on the same thread), the lease takes a buffer of its own instead.
class BufferLease {
public:
    explicit BufferLease(ReusableBuffer& shared) : buffer_(shared.busy ? &own_ : &shared) {
        buffer_->busy = true;
    }
    ~BufferLease() { buffer_->busy = false; }
    BufferLease(const BufferLease&) = delete;
    BufferLease& operator=(const BufferLease&) = delete;

    // At least size bytes, their contents unspecified.
    unsigned char* get(std::size_t size) { return buffer_->reserve(size, true); }

private:
    ReusableBuffer own_;
    ReusableBuffer* buffer_;
};

}  // namespace quenwick::zip
