#include <lzma.h>

#include <algorithm>
#include <memory>

#include "zip/byte_order.hpp"
#include "zip/compressed_chunks.hpp"
#include "zip/decompressors.hpp"

namespace quenwick::zip {

namespace {

// The entry's data starts with a version (2 bytes) and the properties' size (2 bytes), then the
// LZMA1 properties: lc/lp/pb in one byte and the dictionary size.
constexpr std::size_t header_length = 4;
constexpr std::size_t properties_length = 5;
// An LZMA1 stream cannot give much more than about 7,000 bytes per input byte (every coded bit
// costs at least 1/45 bit), so a window larger than 32,768 times the input is never used.
constexpr std::uint64_t largest_ratio = 32768;

[[noreturn]] void bad_header() { throw EntryFault("is damaged: its LZMA header is invalid"); }

struct Unlzma {
    lzma_stream stream = LZMA_STREAM_INIT;
    Unlzma() = default;
    ~Unlzma() { lzma_end(&stream); }
    Unlzma(const Unlzma&) = delete;
    Unlzma& operator=(const Unlzma&) = delete;
};

}  // namespace

void unlzma_entry(const EntryData& entry, EntryOutput& output) {
    if (entry.compressed_size < header_length + properties_length) bad_header();
    std::unique_ptr<unsigned char[]> holder;
    const unsigned char* header =
        whole_range(entry, entry.offset, header_length + properties_length, holder);
    if (get_u16(header + 2) != properties_length) bad_header();
    const unsigned char* properties = header + header_length;
    unsigned int lc_lp_pb = properties[0];
    if (lc_lp_pb >= 9 * 5 * 5) bad_header();

    lzma_options_lzma options{};
    options.lc = lc_lp_pb % 9;
    lc_lp_pb /= 9;
    options.lp = lc_lp_pb % 5;
    options.pb = lc_lp_pb / 5;
    // The window never needs to be larger than the data, which keeps a forged dictionary size
    // from allocating gigabytes.
    const std::uint64_t data_size = entry.compressed_size - header_length - properties_length;
    const std::uint64_t window = std::max<std::uint64_t>(
        LZMA_DICT_SIZE_MIN, std::min({static_cast<std::uint64_t>(get_u32(properties + 1)),
                                      entry.uncompressed_size, data_size * largest_ratio}));
    options.dict_size = static_cast<std::uint32_t>(window);
    // The size is known from the header; the end marker may follow it or not.
    options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    lzma_set_ext_size(options, entry.uncompressed_size);
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    holder.reset();

    Unlzma unlzma;
    lzma_stream& z = unlzma.stream;
    const lzma_ret started = lzma_raw_decoder(&z, filters);
    if (started == LZMA_MEM_ERROR) throw EntryFault("cannot be read: out of memory");
    if (started != LZMA_OK) bad_header();

    CompressedChunks chunks(entry, entry.offset + header_length + properties_length, data_size);
    BufferLease out_lease(entry.buffers.uncompressed);
    unsigned char* const buffer = out_lease.get(output_chunk);
    for (;;) {
        if (z.avail_in == 0) {
            const CompressedChunks::Chunk chunk = chunks.next();
            z.next_in = chunk.data;
            z.avail_in = chunk.size;
        }
        z.next_out = buffer;
        z.avail_out = output_chunk;
        const lzma_action action = z.avail_in == 0 && chunks.done() ? LZMA_FINISH : LZMA_RUN;
        const lzma_ret result = lzma_code(&z, action);
        output.write(buffer, output_chunk - z.avail_out);
        if (result == LZMA_STREAM_END) return;
        if (result == LZMA_OK) continue;
        if (result == LZMA_BUF_ERROR) throw EntryFault("is truncated: its LZMA data ends early");
        if (result == LZMA_MEM_ERROR) throw EntryFault("cannot be read: out of memory");
        throw EntryFault("is damaged: its LZMA data is invalid");
    }
}

}  // namespace quenwick::zip
