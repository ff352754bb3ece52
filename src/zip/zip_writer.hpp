#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zip/zip_format.hpp"

namespace quenwick::zip {

class Reader;

struct WriterOptions {
    std::uint8_t host_system = 3;  // high byte of "version made by": 0 MS-DOS, 3 Unix
    int level = 6;                 // Deflate level
    unsigned threads = 0;          // compression threads; 0 means one per core
    // Entries up to this size are read whole and compressed in one call (libdeflate) on a worker;
    // larger ones are streamed through zlib when their turn to be written comes. The data held
    // in memory at once stays under max(64 MiB, 3 x (2 x the largest in-memory entry)).
    std::uint64_t in_memory_limit = std::uint64_t{64} << 20;
    // An in-memory entry larger than this is cut into pieces of about this size, which are
    // compressed on several cores at once. The cut depends on the size alone, so the archive's
    // bytes do not depend on the number of threads.
    std::uint64_t piece_size = std::uint64_t{1} << 20;
    // Whether finish() waits until the file is on disk. A caller that syncs the file itself can
    // meanwhile do other work, such as reading the archive back.
    bool flush_to_disk = true;
    // The archive that messages name, when the file written is only a stand-in for it (a new
    // archive written under a temporary name); empty: the file itself.
    std::filesystem::path shown_as{};
};

// One file to be stored as an entry.
struct FileSource {
    std::string name;            // UTF-8, components joined by "/"
    std::filesystem::path path;  // where the data is read from
    std::time_t modified = 0;    // stored as MS-DOS date and time in local time
    std::uint32_t mode = 0;      // stored as external attributes << 16
};

// An entry whose compressed data was copied from an entry of an open archive that had proven it
// (Reader::proven_compressed_crc32): what a read-back compares instead of decoding it again.
struct CopiedEntry {
    std::size_t index = 0;               // among the entries written
    FileHeader original;                 // the source entry's header
    std::uint32_t compressed_crc32 = 0;  // of the source's compressed bytes, as decoded
};

// Writes a new archive of Deflate entries: sizes and CRC-32 in the local header, no data
// descriptor, no extra field unless ZIP64 needs one, no comments. Entries are compressed on all
// cores while earlier ones are written, and always land in the order they were added.
// Failures throw zip::Error naming the entry, except that running out of memory, on any thread,
// throws std::bad_alloc from add() or finish(); a Writer that is destroyed without finish()
// leaves a partial file that the caller removes.
class Writer {
public:
    Writer(const std::filesystem::path& path, WriterOptions options = {});
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // The file's data, read from file.path, compressed.
    void add(FileSource file);

    // The entry's data is bytes in memory, which the caller keeps until finish(); file.path is
    // not read.
    void add_from_memory(FileSource file, std::string_view bytes);

    // The entry holds exactly the data of a Deflate entry of an open archive, one that was
    // extracted and found exact (Extraction::exact): its compressed data is copied as it stands,
    // read through archive (which must stay open until finish() and not be used meanwhile), and
    // file.path is not read. Every other field is written as add() writes it.
    void add_copied(FileSource file, const Reader& archive, const FileHeader& original);

    // The entry holds the data of a stored entry of an open archive, one that was extracted and
    // checked: its bytes are read through archive (which must stay open until finish(); the
    // Reader must read an OpenFile or memory) and compressed as add() compresses a file's, and
    // must still have the entry's CRC-32, else finish() throws. file.path is not read.
    void add_stored_entry(FileSource file, const Reader& archive, const FileHeader& original);

    // Writes every remaining entry and the central directory, flushes the file to disk (unless
    // the options say otherwise) and closes it. Returns the central directory as written.
    std::vector<FileHeader> finish();

    // The entries written so far whose data was copied from a proven source entry, in order.
    const std::vector<CopiedEntry>& copied() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace quenwick::zip
