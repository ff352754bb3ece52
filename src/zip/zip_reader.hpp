#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zip/zip_format.hpp"

namespace quenwick::zip {

// Receives an entry's data in order, one chunk at a time.
using Sink = std::function<void(std::string_view chunk)>;

struct ReaderOptions {
    // Entries up to this size are decompressed in one call into one buffer (the fast way);
    // larger ones, and those whose declared sizes cannot be true, are streamed in small chunks.
    std::uint64_t in_memory_limit = std::uint64_t{64} << 20;
    // The archive that messages name, when the file read is only a stand-in for it (a new
    // archive read back under a temporary name); empty: the file itself.
    std::filesystem::path shown_as{};
};

// What an extraction found out besides the checks that throw.
struct Extraction {
    // The decoder stopped at the entry's last compressed byte, having used every one: the
    // compressed data is exactly one whole stream, fit to be copied as it stands. Deflate only.
    bool exact = false;
    // With exact: the CRC-32 of the compressed bytes that were decoded.
    std::uint32_t compressed_crc32 = 0;
};

struct DecodeBuffers;

// Decompression buffers that one thread keeps from entry to entry, for the calls of a Reader
// that may run beside its own extraction. Freed with the object.
class ThreadBuffers {
public:
    ThreadBuffers();
    ~ThreadBuffers();
    ThreadBuffers(const ThreadBuffers&) = delete;
    ThreadBuffers& operator=(const ThreadBuffers&) = delete;

    // On a thread of the worker pool, that thread's own, kept from archive to archive: entries
    // of similar sizes then reuse memory that is already mapped in. On any other thread, none:
    // the caller uses buffers of its own.
    static ThreadBuffers* of_this_thread();
    // This thread's own where it has them, else own (one thread's at a time).
    static ThreadBuffers& of_this_thread_or(ThreadBuffers& own);
    // Gives back each buffer not in use that holds more than kept_limit, so that a thread keeps
    // a few MiB while it is idle.
    void trim() noexcept;
    static constexpr std::size_t kept_limit = std::size_t{4} << 20;

private:
    friend class Reader;
    std::unique_ptr<DecodeBuffers> buffers_;
};

// An archive held in memory by the caller, who keeps the bytes alive as long as the Reader.
struct MemoryArchive {
    std::string_view bytes;
    std::string name = "archive";  // for messages
};

// An archive file that the caller has opened and keeps open as long as the Reader, read by
// position so that several threads may read it at once. Reading everything through one open
// file means that a file put in the archive's place meanwhile is never mixed in.
class OpenFile {
public:
    virtual ~OpenFile() = default;
    virtual std::uint64_t size() const = 0;
    // Reads exactly length bytes at offset; false when they are not all there or reading fails.
    // Safe from several threads at once.
    virtual bool read_at(std::uint64_t offset, void* out, std::size_t length) const = 0;
};

// Reads a ZIP archive: the central directory and every local header at construction, entry data
// on demand. An archive whose entries do not each lie within the file in ranges of their own
// (local header and data; entries that share data are how some archives fill a disk) is
// refused at construction. Every failure throws zip::Error naming the archive or the entry and
// the reason.
class Reader {
public:
    explicit Reader(const std::filesystem::path& path, ReaderOptions options = {});
    explicit Reader(const MemoryArchive& archive, ReaderOptions options = {});
    // Reads the archive through the caller's open file; name is for messages.
    Reader(const OpenFile& file, const std::string& name, ReaderOptions options = {});
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // The central directory, in its own order.
    const std::vector<FileHeader>& files() const;

    // Streams one entry's uncompressed data to sink in bounded memory, then checks its size and
    // CRC-32. Throws zip::Error for encrypted entries, unknown methods, damage or a mismatch.
    // What the sink throws passes through unchanged. One thread at a time.
    Extraction extract(const FileHeader& file, const Sink& sink) const;

    // extract() with the calling thread's buffers: on a Reader of an OpenFile or of memory, it
    // may run on another thread while this Reader extracts other entries.
    Extraction extract_concurrently(const FileHeader& file, const Sink& sink,
                                    ThreadBuffers& buffers) const;

    // extract() into bytes, which are replaced; an entry whose declared size can be true is
    // decompressed in one call straight into them where the codec allows (reserve their room
    // beforehand to keep them where they are). With buffers, as extract_concurrently().
    Extraction extract_into(const FileHeader& file, std::string& bytes,
                            ThreadBuffers* buffers = nullptr) const;

    // extract() into a file, created or replaced.
    Extraction extract_to_file(const FileHeader& file, const std::filesystem::path& target) const;

    // Streams the entry's compressed data as it stands in the archive, without decoding it.
    // Throws zip::Error when it cannot be read. One thread at a time, as extract().
    void copy_compressed(const FileHeader& file, const Sink& sink) const;

    // Reads exactly size bytes of the entry's data as it stands in the archive (a stored entry's
    // own bytes), from offset within it; false when they are not all there or cannot be read. On
    // a Reader of an OpenFile or of memory, from any thread, beside any other call.
    bool read_raw_at(const FileHeader& file, std::uint64_t offset, void* out,
                     std::size_t size) const;

    // The CRC-32 of the entry's compressed data as it stands in the archive, read with the
    // calling thread's buffers (so it may run beside other calls, as verify_concurrently()).
    // Throws zip::Error when it cannot be read.
    std::uint32_t compressed_crc32(const FileHeader& file, ThreadBuffers& buffers) const;

    // For one of this Reader's own entries that it has extracted whole, its data one exact
    // Deflate stream (Extraction::exact) with the declared size and CRC-32: the CRC-32 of the
    // compressed bytes that were decoded. A copy of those bytes that has the same CRC-32 is
    // proven sound without decoding it again. Otherwise none.
    std::optional<std::uint32_t> proven_compressed_crc32(const FileHeader& file) const;

    // extract_to_file() with the calling thread's buffers: on a Reader of an OpenFile or of
    // memory, it may run on another thread while this Reader extracts other entries.
    Extraction extract_to_file_concurrently(const FileHeader& file,
                                            const std::filesystem::path& target,
                                            ThreadBuffers& buffers) const;

    // Decompresses and checks the entry's size and CRC-32 without keeping the data.
    Extraction verify(const FileHeader& file) const;
    // The same with the calling thread's buffers: on a Reader of an OpenFile or of memory, it
    // may run on several threads at once.
    Extraction verify_concurrently(const FileHeader& file, ThreadBuffers& buffers) const;

    // Frees the decompression buffers kept from entry to entry; the archive stays open.
    void release_buffers() const;

    // Closes the archive file at once; files() stays valid, extraction is no longer possible.
    void close();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Code page 437 bytes to UTF-8, every byte mapped.
std::string decode_cp437(std::string_view bytes);

}  // namespace quenwick::zip
