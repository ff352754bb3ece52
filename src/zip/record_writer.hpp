#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/native_file.hpp"
#include "zip/zip_format.hpp"
#include "zip/zip_writer.hpp"

namespace quenwick::zip {

// What a sink of an entry's compressed data is handed.
using ChunkSink = std::function<void(const unsigned char* data, std::size_t size)>;

// The records of a new archive, written to its file in order: each entry's local header and
// data, then the central directory and the end records (ZIP64 ones where needed). Every entry is
// Deflate, with its sizes and CRC-32 in the local header (no data descriptor), no extra field
// unless ZIP64 needs one, no comments. Failures throw zip::Error naming the entry.
class RecordWriter {
public:
    // path is the file written; shown is the archive that messages name.
    RecordWriter(const std::filesystem::path& path, const std::filesystem::path& shown,
                 std::uint8_t host_system);

    // "cannot add entry 'name' to 'archive.zip'"
    std::string entry_context(const FileSource& source) const;
    const std::string& archive() const { return archive_; }

    // An entry whose data is known: its CRC-32 and sizes, then write_data hands over the
    // compressed bytes, compressed_size in all.
    void write_entry(const FileSource& source, std::uint32_t crc32, std::uint64_t size,
                     std::uint64_t compressed_size,
                     const std::function<void(const ChunkSink&)>& write_data);

    // An entry whose data is made as it is written: produce hands the compressed bytes over
    // (at most largest_compressed in all) and returns their CRC-32 and count, which are then
    // written back into the local header.
    struct Produced {
        std::uint32_t crc32 = 0;
        std::uint64_t compressed_size = 0;
    };
    void write_produced_entry(const FileSource& source, std::uint64_t size,
                              std::uint64_t largest_compressed,
                              const std::function<Produced(const ChunkSink&)>& produce);

    // The central directory and the end records; the file is then closed (its data sent to the
    // disk first with to_disk). Returns the central directory as written.
    std::vector<FileHeader> finish(bool to_disk);

private:
    FileHeader header_for(const FileSource& source) const;
    void set_versions(FileHeader& header, bool zip64) const;
    void write(const FileSource& source, const void* data, std::size_t size);

    std::string archive_;  // quoted, for messages
    std::uint8_t host_system_;
    NativeFile file_;
    std::uint64_t offset_ = 0;  // bytes written so far
    std::vector<FileHeader> written_;
};

}  // namespace quenwick::zip
