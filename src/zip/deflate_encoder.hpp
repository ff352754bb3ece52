#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "zip/file_handle.hpp"

struct libdeflate_compressor;

namespace quenwick::zip {

// One buffer compressed in one call with libdeflate. One per thread.
class WholeDeflater {
public:
    explicit WholeDeflater(int level);  // throws std::bad_alloc
    ~WholeDeflater();
    WholeDeflater(const WholeDeflater&) = delete;
    WholeDeflater& operator=(const WholeDeflater&) = delete;

    // The most bytes that compress() can give for size input bytes.
    static std::size_t bound(std::uint64_t size);
    // Compresses into out, which holds bound(size) bytes; returns the compressed size (0 on
    // failure). Data that samples show to be incompressible (sound, images) goes into Deflate's
    // stored blocks at once, which is what the level would end with, at memory speed.
    std::size_t compress(const unsigned char* data, std::size_t size, unsigned char* out);

private:
    bool looks_incompressible(const unsigned char* data, std::size_t size);

    libdeflate_compressor* compressor_;
    libdeflate_compressor* storer_ = nullptr;
    std::unique_ptr<unsigned char[]> sample_out_;
};

struct StreamedResult {
    std::uint64_t compressed_size = 0;
    std::uint32_t crc32 = 0;
};

// The most bytes that zlib's Deflate can give for size input bytes.
std::uint64_t streamed_bound(std::uint64_t size);

// Reads exactly size bytes from source and compresses them with zlib, handing each compressed
// chunk to write. Throws a std::runtime_error whose message says what failed.
StreamedResult deflate_stream(FileHandle& source, std::uint64_t size, int level,
                              const std::function<void(const unsigned char*, std::size_t)>& write);

}  // namespace quenwick::zip
