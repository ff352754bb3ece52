/*
 * Compresses entry data with libdeflate in one call, and can end such a stream so that pieces
 * compressed apart may follow one another. It guesses incompressible data from a few samples. Data
 * too large for memory is streamed through zlib, or into stored blocks. compress_piece takes a
 * complete stream, clears its final-block flag and pads it to a byte boundary with an empty stored
 * block, so the next piece can start there. The streaming functions pull bytes from a
 * StreamSource, which refuses data shorter or longer than the given size, and pass output to a
 * write callback while they compute the CRC-32.
 */
#include "zip/deflate_encoder.hpp"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <system_error>

#include "platform/system_error.hpp"

namespace quenwick::zip {

namespace {

// Four samples of 16 KiB tell sound and images from text at a fraction of a millisecond per
// file; files smaller than 128 KiB are compressed without asking.
constexpr std::size_t sample_size = 16 * 1024;
// The samples are spread evenly from the start of the data to its end.
constexpr std::size_t samples = 4;

// What follows a piece's last block: an empty stored block, whose three header bits either fit
// in the padding of the piece's last byte or take one more byte.
constexpr unsigned char empty_stored_block[] = {0x00, 0x00, 0x00, 0xFF, 0xFF};
constexpr std::size_t piece_trailer = sizeof empty_stored_block;

// Output room for zlib while find_stream_end inflates to locate blocks; what lands there is
// overwritten each pass and never used.
constexpr std::size_t scan_chunk = 64 * 1024;

// Where the last block of a complete raw Deflate stream begins, in bits from its start, and how
// many bits of padding end its last byte. Asked to (Z_BLOCK), zlib's inflate stops after each
// block's end code and tells whether that block was the last and how many bits of the last byte
// it took are still unread.
struct StreamEnd {
    std::uint64_t last_block_bit = 0;
    unsigned padding_bits = 0;
};

// Returns false unless the data is exactly one raw Deflate stream that ends at the last bit of its
// padding, with nothing after it. Only block positions are kept from the inflate.
bool find_stream_end(const unsigned char* data, std::size_t size, unsigned char* scratch,
                     StreamEnd& end) {
    constexpr int last_block = 64;
    constexpr int block_ended = 128;
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
    z.next_in = const_cast<unsigned char*>(data);
    z.avail_in = static_cast<uInt>(size);
    bool ended = false;
    int result = Z_OK;
    while (result == Z_OK) {
        z.next_out = scratch;
        z.avail_out = static_cast<uInt>(scan_chunk);
        result = inflate(&z, Z_BLOCK);
        if (result != Z_OK || (z.data_type & block_ended) == 0) continue;
        // Bits read so far, minus the bits of the last byte not yet used, give where this block
        // ended. Example: total_in 100 with 3 unused bits gives bit 797.
        const std::uint64_t bit = std::uint64_t{z.total_in} * 8 - (z.data_type & 7);
        if ((z.data_type & last_block) == 0) {
            // So last_block_bit ends at the start of the final block; for a stream of one block it
            // stays 0.
            end.last_block_bit = bit;  // the next block starts here
        } else {
            end.padding_bits = static_cast<unsigned>(z.data_type & 7);
            // The stream fills its bytes exactly only when the end of the final block plus its
            // padding equals the whole size in bits.
            ended = bit + end.padding_bits == std::uint64_t{size} * 8;
        }
    }
    const bool whole = result == Z_STREAM_END && z.avail_in == 0 && ended;
    inflateEnd(&z);
    return whole;
}

}  // namespace

WholeDeflater::WholeDeflater(int level)
    : compressor_(libdeflate_alloc_compressor(std::clamp(level, 0, 12))) {
    if (compressor_ == nullptr) throw std::bad_alloc();
}

WholeDeflater::~WholeDeflater() { libdeflate_free_compressor(compressor_); }

std::size_t WholeDeflater::bound(std::uint64_t size) {
    // Room for libdeflate's worst case plus the trailer that compress_piece may append, so one
    // buffer serves both uses.
    return libdeflate_deflate_compress_bound(nullptr, static_cast<std::size_t>(size)) +
           piece_trailer;
}

std::size_t WholeDeflater::compress(const unsigned char* data, std::size_t size,
                                    unsigned char* out) {
    // libdeflate returns 0 when the output does not fit; the callers treat 0 as failure.
    return libdeflate_deflate_compress(compressor_, data, size, out, bound(size));
}

std::size_t WholeDeflater::compress_piece(const unsigned char* data, std::size_t size, bool last,
                                          unsigned char* out) {
    const std::size_t packed = compress(data, size, out);
    // The last piece keeps its final block, so the joined stream ends properly.
    if (packed == 0 || last) return packed;
    if (!scratch_) scratch_ = std::make_unique_for_overwrite<unsigned char[]>(scan_chunk);
    StreamEnd end;
    // A stream whose end cannot be located yields 0, the same failure as a compression that did
    // not fit.
    if (!find_stream_end(out, packed, scratch_.get(), end)) return 0;
    // Clears the first header bit of the final block, the flag that marks it last, so decoding
    // carries on into the next piece.
    out[end.last_block_bit / 8] &= static_cast<unsigned char>(~(1u << (end.last_block_bit % 8)));
    // The padding becomes the stored block's header where it is wide enough; the stored block
    // then skips to the byte boundary on its own.
    out[packed - 1] &= static_cast<unsigned char>((1u << (8 - end.padding_bits)) - 1);
    // Example: with 5 padding bits the cleared padding holds the stored block's header bits, so
    // one trailer byte is dropped and 4 follow. With 2 padding bits all 5 follow.
    const std::size_t skip = end.padding_bits >= 3 ? 1 : 0;
    std::memcpy(out + packed, empty_stored_block + skip, piece_trailer - skip);
    return packed + piece_trailer - skip;
}

// True when a 16 KiB sample shrinks by less than 0.5%, that is, packs to at least 16303 of its
// 16384 bytes. A compression that returned 0 never counts as saving little.
bool WholeDeflater::saves_little(const unsigned char* sample) {
    // One buffer holds the sample followed by room for its compressed form, allocated once per
    // deflater.
    if (!sample_)
        sample_ = std::make_unique_for_overwrite<unsigned char[]>(sample_size + bound(sample_size));
    unsigned char* packed_sample = sample_.get() + sample_size;
    const std::size_t packed = compress(sample, sample_size, packed_sample);
    return packed != 0 && packed >= sample_size - sample_size / 200;
}

bool WholeDeflater::looks_incompressible(NativeFile& file, std::uint64_t size) {
    return looks_incompressible(size,
                                [&file](std::uint64_t at, unsigned char* out, std::size_t length) {
                                    // A sample that cannot be read is left to the reading of
                                    // the whole to report.
                                    try {
                                        file.seek(at);
                                        return file.read_fully(out, length) == length;
                                    } catch (const std::system_error&) {
                                        return false;
                                    }
                                });
}

bool WholeDeflater::looks_incompressible(
    std::uint64_t size,
    const std::function<bool(std::uint64_t at, unsigned char* out, std::size_t length)>& read) {
    // Any sample that shrinks enough, or that cannot be read, makes the answer false, so only data
    // hard to compress at every sample is reported incompressible.
    if (size < samples * sample_size * 2) return false;
    if (!sample_)
        sample_ = std::make_unique_for_overwrite<unsigned char[]>(sample_size + bound(sample_size));
    for (std::size_t i = 0; i < samples; ++i) {
        // Example: for 1 MiB, (1048576 - 16384) / 3 = 344064, so samples start at 0, 344064,
        // 688128 and 1032192, the last ending exactly at the end.
        const std::uint64_t at = (size - sample_size) / (samples - 1) * i;
        if (!read(at, sample_.get(), sample_size)) return false;
        if (!saves_little(sample_.get())) return false;
    }
    return true;
}

// The same test over bytes already in memory, compressing each sample where it lies with no copy.
bool WholeDeflater::looks_incompressible(const unsigned char* data, std::uint64_t size) {
    if (size < samples * sample_size * 2) return false;
    for (std::size_t i = 0; i < samples; ++i) {
        const std::uint64_t at = (size - sample_size) / (samples - 1) * i;
        if (!saves_little(data + at)) return false;
    }
    return true;
}

// Reads exactly size bytes into the caller's buffer. A short read means the file shrank after its
// size was measured.
const unsigned char* FileStreamSource::next(std::size_t size, unsigned char* buffer) {
    std::size_t got = 0;
    try {
        got = file_.read_fully(buffer, size);
    } catch (const std::system_error& failure) {
        throw std::runtime_error(error_description(failure));
    }
    if (got != size) throw std::runtime_error("it changed while being archived");
    return buffer;
}

// Any byte read after the declared size means the file grew.
void FileStreamSource::check_end() {
    unsigned char beyond = 0;
    std::size_t got = 0;
    try {
        got = file_.read_some(&beyond, 1);
    } catch (const std::system_error& failure) {
        throw std::runtime_error(error_description(failure));
    }
    if (got != 0) throw std::runtime_error("it changed while being archived");
}

const unsigned char* MemoryStreamSource::next(std::size_t size, unsigned char*) {
    // Hands out a pointer into the bytes and ignores the buffer. at_ never passes the size, so the
    // subtraction cannot wrap.
    if (size > bytes_.size() - at_) throw std::runtime_error("it changed while being archived");
    const auto* data = reinterpret_cast<const unsigned char*>(bytes_.data()) + at_;
    at_ += size;
    return data;
}

void MemoryStreamSource::check_end() {
    if (at_ != bytes_.size()) throw std::runtime_error("it changed while being archived");
}

std::uint64_t stored_size(std::uint64_t size) {
    constexpr std::uint64_t block = 65535;
    // Example: 100000 bytes take 2 blocks of at most 65535 bytes, giving 100010. Empty data still
    // takes one block of 5 header bytes.
    const std::uint64_t blocks = size == 0 ? 1 : (size + block - 1) / block;
    return size + 5 * blocks;
}

StreamedResult store_stream(StreamSource& source, std::uint64_t size,
                            const std::function<void(const unsigned char*, std::size_t)>& write) {
    constexpr std::size_t block = 65535;
    constexpr std::size_t blocks_per_read = 16;
    // Reads up to 16 blocks, 1048560 bytes, at a time.
    auto in = std::make_unique_for_overwrite<unsigned char[]>(block * blocks_per_read);
    StreamedResult result;
    std::uint64_t remaining = size;
    // The do-while makes empty data still yield one empty final stored block, as stored_size
    // counts.
    do {
        const auto length =
            static_cast<std::size_t>(std::min<std::uint64_t>(remaining, block * blocks_per_read));
        const unsigned char* data = source.next(length, in.get());
        remaining -= length;
        result.crc32 = static_cast<std::uint32_t>(libdeflate_crc32(result.crc32, data, length));
        std::size_t at = 0;
        do {
            const std::size_t n = std::min(block, length - at);
            // Only the very last block of the whole data gets the final flag.
            const bool final = remaining == 0 && at + n == length;
            // The header is a byte carrying the final flag, then the length and its one's
            // complement, each in two bytes, low byte first.
            const unsigned char header[5] = {
                static_cast<unsigned char>(final ? 1 : 0), static_cast<unsigned char>(n & 0xFF),
                static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(~n & 0xFF),
                static_cast<unsigned char>((~n >> 8) & 0xFF)};
            write(header, sizeof header);
            write(data + at, n);
            result.compressed_size += sizeof header + n;
            at += n;
        } while (at < length);
    } while (remaining > 0);
    // After size bytes, the source must hold no more.
    source.check_end();
    return result;
}

std::uint64_t streamed_bound(std::uint64_t size) {
    // zlib's deflateBound() for raw Deflate at the default memory level, in 64 bits.
    return size + (size >> 12) + (size >> 14) + (size >> 25) + 13 - 6 + 64;
}

namespace {

constexpr std::size_t chunk_size = 1024 * 1024;

struct Deflater {
    z_stream stream{};
    explicit Deflater(int level) {
        // Raw Deflate (negative window bits) at memory level 8. zlib's levels stop at 9, so higher
        // values are clamped.
        if (deflateInit2(&stream, std::clamp(level, 0, 9), Z_DEFLATED, -MAX_WBITS, 8,
                         Z_DEFAULT_STRATEGY) != Z_OK) {
            throw std::bad_alloc();
        }
    }
    ~Deflater() { deflateEnd(&stream); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
};

}  // namespace

StreamedResult deflate_stream(StreamSource& source, std::uint64_t size, int level,
                              const std::function<void(const unsigned char*, std::size_t)>& write) {
    Deflater deflater(level);
    z_stream& z = deflater.stream;
    auto in = std::make_unique_for_overwrite<unsigned char[]>(chunk_size);
    auto out = std::make_unique_for_overwrite<unsigned char[]>(chunk_size);
    StreamedResult result;
    std::uint64_t remaining = size;
    int flush = Z_NO_FLUSH;
    // Each pass reads one chunk, and the pass that takes the last bytes asks for Z_FINISH, which
    // ends the loop. Empty data takes one pass of length 0 that still finishes the stream.
    while (flush != Z_FINISH) {
        const auto length =
            static_cast<std::size_t>(std::min<std::uint64_t>(remaining, chunk_size));
        const unsigned char* data = source.next(length, in.get());
        remaining -= length;
        result.crc32 = static_cast<std::uint32_t>(libdeflate_crc32(result.crc32, data, length));
        flush = remaining == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = const_cast<unsigned char*>(data);
        z.avail_in = static_cast<uInt>(length);
        // Calls deflate again while it fills the output buffer, since a full buffer may leave more
        // to come. Each output, even an empty one, goes to write.
        do {
            z.next_out = out.get();
            z.avail_out = static_cast<uInt>(chunk_size);
            // Only Z_STREAM_ERROR is refused here.
            if (deflate(&z, flush) == Z_STREAM_ERROR) throw std::runtime_error("zlib failed");
            const std::size_t produced = chunk_size - z.avail_out;
            result.compressed_size += produced;
            write(out.get(), produced);
        } while (z.avail_out == 0);
    }
    source.check_end();
    return result;
}

}  // namespace quenwick::zip
