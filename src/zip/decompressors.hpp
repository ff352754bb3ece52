#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "zip/archive_input.hpp"
#include "zip/reusable_buffer.hpp"
#include "zip/zip_reader.hpp"

namespace quenwick::zip {

// A fault in one entry's data. The message completes "entry 'name' ...", e.g. "is damaged: its
// Deflate data is invalid"; the reader adds the entry's name.
class EntryFault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Takes an entry's uncompressed data as it comes: refuses a byte beyond the declared size at
// once (so no input can make it run on), counts the bytes and computes their CRC-32.
class EntryOutput {
public:
    EntryOutput(const Sink& sink, std::uint64_t declared_size)
        : sink_(sink), declared_size_(declared_size) {}
    void write(const unsigned char* data, std::size_t size);
    // Throws EntryFault unless the size and the CRC-32 are the declared ones.
    void check(std::uint32_t declared_crc) const;
    // Set by a decoder that ended exactly at the last compressed byte (see Extraction), with
    // the CRC-32 of the compressed bytes it decoded.
    void set_exact_input(std::uint32_t compressed_crc32) {
        exact_input_ = true;
        compressed_crc32_ = compressed_crc32;
    }
    bool exact_input() const { return exact_input_; }
    std::uint32_t compressed_crc32() const { return compressed_crc32_; }

private:
    const Sink& sink_;
    std::uint64_t declared_size_;
    std::uint64_t size_ = 0;
    std::uint32_t crc_ = 0;
    bool exact_input_ = false;
    std::uint32_t compressed_crc32_ = 0;
};

// Where an entry's compressed data lies, and how much of it may be held in memory at once.
struct EntryData {
    ArchiveInput& input;
    std::uint64_t offset = 0;  // of the first compressed byte
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint64_t in_memory_limit = 0;
    DecodeBuffers& buffers;  // the reader's, for data decompressed in one call
    // Where data decompressed in one call may go instead of the buffers: the caller's memory,
    // room for uncompressed_size bytes. nullptr: none.
    unsigned char* destination = nullptr;
};

using Decompressor = void (*)(const EntryData& entry, EntryOutput& output);

// The streaming codecs hand their output on in chunks of this size, decompressed into the
// reader's buffer.
inline constexpr std::size_t output_chunk = 256 * 1024;

// The codecs, each in its own file.
void inflate_entry(const EntryData& entry, EntryOutput& output);
void bunzip_entry(const EntryData& entry, EntryOutput& output);
void unlzma_entry(const EntryData& entry, EntryOutput& output);

// The decompressor of a method, or nullptr when the method is not supported.
Decompressor find_decompressor(std::uint16_t method);

// "9 (Deflate64)" or "77": how the messages name a method.
std::string method_description(std::uint16_t method);

}  // namespace quenwick::zip
