/*
 * Decodes an entry's raw Deflate data, either in one libdeflate call over the whole entry or
 * through zlib's streaming inflate. The whole path is taken only when both sizes fit the memory
 * limit and the data shrank enough. Otherwise chunks are inflated into a reused buffer of
 * output_chunk bytes. Both paths write into EntryOutput and mark exact input when the stream ended
 * at the last compressed byte, passing the CRC-32 of those bytes.
 */
#include <libdeflate.h>
#include <zlib.h>

#include <memory>

#include "zip/compressed_chunks.hpp"
#include "zip/crc32.hpp"
#include "zip/decompressors.hpp"
#include "zip/reusable_buffer.hpp"

namespace quenwick::zip {

namespace {

[[noreturn]] void invalid() { throw EntryFault("is damaged: its Deflate data is invalid"); }

bool fits_in_memory(const EntryData& entry) {
    const std::uint64_t limit = entry.in_memory_limit;
    // The compressed size may exceed the limit a little: with a 64 MiB limit it may reach 64 MiB +
    // 1 MiB + 4096 bytes. The last test sends a declared size larger than the compressed data
    // could expand to down the streaming path.
    return entry.uncompressed_size <= limit && entry.compressed_size <= limit + limit / 64 + 4096 &&
           entry.uncompressed_size <= entry.compressed_size * deflate_largest_ratio + 1024;
}

// Data that Deflate barely shrank (sound, images) decompresses at the speed of a copy either
// way; through small buffers it needs no memory of its size.
bool barely_compressed(const EntryData& entry) {
    // At least nine tenths: for 1000000 bytes uncompressed, a compressed size of 900000 or more
    // counts as barely compressed.
    return entry.compressed_size >= entry.uncompressed_size / 10 * 9;
}

// One call of libdeflate over the whole entry: the fast way when it fits the memory bound.
void inflate_whole(const EntryData& entry, EntryOutput& output) {
    BufferLease in_lease(entry.buffers.compressed);
    BufferLease out_lease(entry.buffers.uncompressed);
    const auto in_size = static_cast<std::size_t>(entry.compressed_size);
    const unsigned char* in = whole_range(entry, entry.offset, in_size, in_lease);
    const auto out_size = static_cast<std::size_t>(entry.uncompressed_size);
    // With a caller's destination the output lands there directly, and no buffer is taken from the
    // lease.
    unsigned char* out = entry.destination != nullptr ? entry.destination : out_lease.get(out_size);

    std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> decompressor(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    if (!decompressor) throw EntryFault("cannot be read: out of memory");
    std::size_t used = 0;
    std::size_t produced = 0;
    const libdeflate_result result = libdeflate_deflate_decompress_ex(
        decompressor.get(), in, in_size, out, out_size, &used, &produced);
    // The output room is exactly the declared size, so running out of it means the data decodes to
    // more bytes than declared.
    if (result == LIBDEFLATE_INSUFFICIENT_SPACE) {
        throw EntryFault("has the wrong size: it holds more than the " + std::to_string(out_size) +
                         " bytes that its header declares");
    }
    if (result != LIBDEFLATE_SUCCESS) invalid();
    // A short result is written as it is, for the size check of EntryOutput to catch.
    output.write(out, produced);
    // Exact input only when libdeflate consumed every compressed byte; bytes left after the stream
    // leave it unset.
    if (used == in_size) output.set_exact_input(crc32(0, in, in_size));
}

struct Inflater {
    z_stream stream{};
    Inflater() {
        // Negative window bits select raw Deflate with no zlib header, which is the form ZIP
        // entries hold.
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
            throw EntryFault("cannot be read: out of memory");
    }
    ~Inflater() { inflateEnd(&stream); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
};

// zlib's streaming inflate, in bounded memory whatever the entry's size.
void inflate_streaming(const EntryData& entry, EntryOutput& output) {
    CompressedChunks chunks(entry, entry.offset, entry.compressed_size);
    Inflater inflater;
    z_stream& z = inflater.stream;
    BufferLease out_lease(entry.buffers.uncompressed);
    unsigned char* const buffer = out_lease.get(output_chunk);
    std::uint32_t compressed_crc = 0;  // of the chunks handed to zlib
    for (;;) {
        // A new chunk is fetched only once zlib has used up the last one, so each chunk enters the
        // CRC exactly once.
        if (z.avail_in == 0) {
            const CompressedChunks::Chunk chunk = chunks.next();
            compressed_crc = crc32(compressed_crc, chunk.data, chunk.size);
            z.next_in = const_cast<unsigned char*>(chunk.data);
            z.avail_in = static_cast<uInt>(chunk.size);
        }
        z.next_out = buffer;
        z.avail_out = static_cast<uInt>(output_chunk);
        const int result = inflate(&z, Z_NO_FLUSH);
        // Whatever inflate produced is written before its result is judged, even when it returns
        // an error.
        output.write(buffer, output_chunk - z.avail_out);
        if (result == Z_STREAM_END) {
            // Exact only when the stream ended with nothing left in the current chunk and no
            // chunks after it.
            if (z.avail_in == 0 && chunks.done()) output.set_exact_input(compressed_crc);
            return;
        }
        if (result == Z_OK) continue;
        // Z_BUF_ERROR with empty input only means zlib needs more input; it is fatal only when no
        // chunks remain.
        if (result == Z_BUF_ERROR && z.avail_in == 0) {
            if (chunks.done()) throw EntryFault("is truncated: its Deflate data ends early");
            continue;
        }
        if (result == Z_MEM_ERROR) throw EntryFault("cannot be read: out of memory");
        // Any other result, such as Z_DATA_ERROR, means the data is invalid.
        invalid();
    }
}

}  // namespace

void inflate_entry(const EntryData& entry, EntryOutput& output) {
    if (fits_in_memory(entry) && !barely_compressed(entry)) {
        inflate_whole(entry, output);
    } else {
        inflate_streaming(entry, output);
    }
}

}  // namespace quenwick::zip
