#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/native_file.hpp"

struct libdeflate_compressor;

namespace quenwick::zip {

// The bytes of an entry as it is archived, read in order: from its file, or from memory that the
// caller keeps.
class StreamSource {
public:
    virtual ~StreamSource() = default;
    // The next size bytes, read into buffer (which holds size bytes) or in place. Throws a
    // std::runtime_error whose message says what failed.
    virtual const unsigned char* next(std::size_t size, unsigned char* buffer) = 0;
    // Throws when there are bytes beyond those read.
    virtual void check_end() = 0;
};

class FileStreamSource final : public StreamSource {
public:
    explicit FileStreamSource(NativeFile& file) : file_(file) {}
    const unsigned char* next(std::size_t size, unsigned char* buffer) override;
    void check_end() override;

private:
    NativeFile& file_;
};

class MemoryStreamSource final : public StreamSource {
public:
    explicit MemoryStreamSource(std::string_view bytes) : bytes_(bytes) {}
    const unsigned char* next(std::size_t size, unsigned char* buffer) override;
    void check_end() override;

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

struct StreamedResult {
    std::uint64_t compressed_size = 0;
    std::uint32_t crc32 = 0;
};

// One buffer compressed in one call with libdeflate. One per thread.
class WholeDeflater {
public:
    explicit WholeDeflater(int level);  // throws std::bad_alloc
    ~WholeDeflater();
    WholeDeflater(const WholeDeflater&) = delete;
    WholeDeflater& operator=(const WholeDeflater&) = delete;

    // The most bytes that compress() or compress_piece() can give for size input bytes.
    static std::size_t bound(std::uint64_t size);

    // Compresses into out, which holds bound(size) bytes; returns the compressed size (0 on
    // failure).
    std::size_t compress(const unsigned char* data, std::size_t size, unsigned char* out);

    // Compresses one piece of a longer entry, so that the pieces, compressed apart and written
    // one after the other, form a single Deflate stream. Each piece starts a fresh stream (no
    // match reaches back into the piece before); all but the last then run on into the next: the
    // final-block bit of their last block is cleared and an empty stored block brings the stream
    // back to a byte boundary. 0 on failure.
    std::size_t compress_piece(const unsigned char* data, std::size_t size, bool last,
                               unsigned char* out);

    // True when a few samples spread over the file's size bytes each save less than 0.5%:
    // data such as sound and images, which Deflate at any level ends up storing. Such data is
    // better written as stored blocks at once, at memory speed. Small files, and files whose
    // samples cannot be read, count as compressible.
    bool looks_incompressible(NativeFile& file, std::uint64_t size);
    // The same for bytes in memory.
    bool looks_incompressible(const unsigned char* data, std::uint64_t size);
    // The same for data whose bytes read(at, out, length) gives (false when it cannot).
    bool looks_incompressible(
        std::uint64_t size,
        const std::function<bool(std::uint64_t at, unsigned char* out, std::size_t length)>& read);

private:
    // Whether one sample of sample_size bytes saves less than 0.5%.
    bool saves_little(const unsigned char* sample);

    libdeflate_compressor* compressor_;
    std::unique_ptr<unsigned char[]> sample_;
    std::unique_ptr<unsigned char[]> scratch_;
};

// The size of size bytes as Deflate stored blocks.
std::uint64_t stored_size(std::uint64_t size);

// Reads exactly size bytes from source and hands them to write as Deflate stored blocks,
// stored_size(size) bytes in all. Throws a std::runtime_error whose message says what failed.
StreamedResult store_stream(StreamSource& source, std::uint64_t size,
                            const std::function<void(const unsigned char*, std::size_t)>& write);

// The most bytes that zlib's Deflate can give for size input bytes.
std::uint64_t streamed_bound(std::uint64_t size);

// Reads exactly size bytes from source and compresses them with zlib, handing each compressed
// chunk to write. Throws a std::runtime_error whose message says what failed.
StreamedResult deflate_stream(StreamSource& source, std::uint64_t size, int level,
                              const std::function<void(const unsigned char*, std::size_t)>& write);

}  // namespace quenwick::zip
