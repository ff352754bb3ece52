#include <bzlib.h>

#include "zip/compressed_chunks.hpp"
#include "zip/decompressors.hpp"

namespace quenwick::zip {

namespace {

struct Bunzipper {
    bz_stream stream{};
    Bunzipper() {
        if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) {
            throw EntryFault("cannot be read: out of memory");
        }
    }
    ~Bunzipper() { BZ2_bzDecompressEnd(&stream); }
    Bunzipper(const Bunzipper&) = delete;
    Bunzipper& operator=(const Bunzipper&) = delete;
};

}  // namespace

void bunzip_entry(const EntryData& entry, EntryOutput& output) {
    CompressedChunks chunks(entry, entry.offset, entry.compressed_size);
    Bunzipper bunzipper;
    bz_stream& z = bunzipper.stream;
    BufferLease out_lease(entry.buffers.uncompressed);
    char* const buffer = reinterpret_cast<char*>(out_lease.get(output_chunk));
    for (;;) {
        if (z.avail_in == 0) {
            const CompressedChunks::Chunk chunk = chunks.next();
            z.next_in = reinterpret_cast<char*>(const_cast<unsigned char*>(chunk.data));
            z.avail_in = static_cast<unsigned int>(chunk.size);
        }
        z.next_out = buffer;
        z.avail_out = static_cast<unsigned int>(output_chunk);
        const int result = BZ2_bzDecompress(&z);
        const std::size_t produced = output_chunk - z.avail_out;
        output.write(reinterpret_cast<const unsigned char*>(buffer), produced);
        if (result == BZ_STREAM_END) return;
        if (result == BZ_MEM_ERROR) throw EntryFault("cannot be read: out of memory");
        if (result != BZ_OK) throw EntryFault("is damaged: its bzip2 data is invalid");
        // Nothing came out and nothing is left to go in: the stream stops short of its end.
        if (produced == 0 && z.avail_in == 0 && chunks.done()) {
            throw EntryFault("is truncated: its bzip2 data ends early");
        }
    }
}

}  // namespace quenwick::zip
