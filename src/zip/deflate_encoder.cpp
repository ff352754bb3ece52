#include "zip/deflate_encoder.hpp"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <stdexcept>

#include "zip/zip_error.hpp"

namespace quenwick::zip {

WholeDeflater::WholeDeflater(int level)
    : compressor_(libdeflate_alloc_compressor(std::clamp(level, 0, 12))) {
    if (compressor_ == nullptr) throw std::bad_alloc();
}

WholeDeflater::~WholeDeflater() {
    libdeflate_free_compressor(compressor_);
    libdeflate_free_compressor(storer_);
}

std::size_t WholeDeflater::bound(std::uint64_t size) {
    return libdeflate_deflate_compress_bound(nullptr, static_cast<std::size_t>(size));
}

namespace {

constexpr std::size_t sample_size = 64 * 1024;
constexpr std::size_t samples = 4;

}  // namespace

// Incompressible when each of a few samples spread over the data saves less than 0.5%, so that
// storing costs at most about that much against compressing it.
bool WholeDeflater::looks_incompressible(const unsigned char* data, std::size_t size) {
    if (size < samples * sample_size * 2) return false;
    if (!sample_out_)
        sample_out_ = std::make_unique_for_overwrite<unsigned char[]>(bound(sample_size));
    for (std::size_t i = 0; i < samples; ++i) {
        const std::size_t at = (size - sample_size) / (samples - 1) * i;
        const std::size_t packed = libdeflate_deflate_compress(
            compressor_, data + at, sample_size, sample_out_.get(), bound(sample_size));
        if (packed == 0 || packed < sample_size - sample_size / 200) return false;
    }
    return true;
}

std::size_t WholeDeflater::compress(const unsigned char* data, std::size_t size,
                                    unsigned char* out) {
    if (looks_incompressible(data, size)) {
        if (storer_ == nullptr) storer_ = libdeflate_alloc_compressor(0);
        if (storer_ == nullptr) throw std::bad_alloc();
        return libdeflate_deflate_compress(storer_, data, size, out, bound(size));
    }
    return libdeflate_deflate_compress(compressor_, data, size, out, bound(size));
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

StreamedResult deflate_stream(FileHandle& source, std::uint64_t size, int level,
                              const std::function<void(const unsigned char*, std::size_t)>& write) {
    Deflater deflater(level);
    z_stream& z = deflater.stream;
    auto in = std::make_unique_for_overwrite<unsigned char[]>(chunk_size);
    auto out = std::make_unique_for_overwrite<unsigned char[]>(chunk_size);
    StreamedResult result;
    std::uint64_t remaining = size;
    int flush = Z_NO_FLUSH;
    while (flush != Z_FINISH) {
        const auto length =
            static_cast<std::size_t>(std::min<std::uint64_t>(remaining, chunk_size));
        if (!source.read(in.get(), length)) {
            throw std::runtime_error(std::feof(source.get()) ? "it changed while being archived"
                                                             : last_error_text());
        }
        remaining -= length;
        result.crc32 = static_cast<std::uint32_t>(libdeflate_crc32(result.crc32, in.get(), length));
        flush = remaining == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = in.get();
        z.avail_in = static_cast<uInt>(length);
        do {
            z.next_out = out.get();
            z.avail_out = static_cast<uInt>(chunk_size);
            if (deflate(&z, flush) == Z_STREAM_ERROR) throw std::runtime_error("zlib failed");
            const std::size_t produced = chunk_size - z.avail_out;
            result.compressed_size += produced;
            write(out.get(), produced);
        } while (z.avail_out == 0);
    }
    if (std::fgetc(source.get()) != EOF)
        throw std::runtime_error("it changed while being archived");
    return result;
}

}  // namespace quenwick::zip
