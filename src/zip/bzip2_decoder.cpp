#include <bzlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "platform/threads.hpp"
#include "workers/worker_pool.hpp"
#include "zip/bzip2_blocks.hpp"
#include "zip/compressed_chunks.hpp"
#include "zip/decompressors.hpp"

namespace quenwick::zip {

namespace {

// Below this an entry is decoded as one stream: a second thread would not pay for itself.
constexpr std::uint64_t parallel_size = std::uint64_t{1} << 20;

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

// Decodes a stream of one block into out, which grows to at most limit bytes. False when it does
// not decode as one whole stream within the limit.
bool decode_block(const std::vector<unsigned char>& stream, std::string& out, std::size_t guess,
                  std::size_t limit) {
    Bunzipper bunzipper;
    bz_stream& z = bunzipper.stream;
    z.next_in = reinterpret_cast<char*>(const_cast<unsigned char*>(stream.data()));
    z.avail_in = static_cast<unsigned int>(stream.size());
    std::size_t produced = 0;
    out.resize(std::min(guess, limit));
    for (;;) {
        if (produced == out.size()) {
            if (out.size() >= limit) return false;
            out.resize(std::min(limit, out.size() * 2 + 1));
        }
        const auto room =
            static_cast<unsigned int>(std::min<std::size_t>(out.size() - produced, UINT_MAX));
        z.next_out = out.data() + produced;
        z.avail_out = room;
        const int result = BZ2_bzDecompress(&z);
        produced += room - z.avail_out;
        if (result == BZ_STREAM_END) {
            out.resize(produced);
            return z.avail_in == 0;
        }
        if (result != BZ_OK || (z.avail_in == 0 && z.avail_out != 0)) return false;
    }
}

// Decodes the blocks of a large entry on two threads, when its data lines up as blocks (see
// find_bzip2_blocks) and each decodes whole; false otherwise, having written nothing, and the
// entry is then decoded as one stream, which finds any fault.
bool bunzip_blocks(const EntryData& entry, EntryOutput& output) {
    if (entry.uncompressed_size < parallel_size ||
        entry.uncompressed_size > entry.in_memory_limit ||
        entry.compressed_size > entry.in_memory_limit || usable_cores() < 2) {
        return false;
    }
    BufferLease in_lease(entry.buffers.compressed);
    const auto in_size = static_cast<std::size_t>(entry.compressed_size);
    const unsigned char* in = nullptr;
    try {
        in = whole_range(entry, entry.offset, in_size, in_lease);
    } catch (const EntryFault&) {
        return false;
    }
    const std::optional<Bzip2Layout> layout = find_bzip2_blocks(in, in_size);
    if (!layout || layout->blocks.size() < 2) return false;

    // One more byte than the entry may hold shows that a block holds too much.
    const auto limit = static_cast<std::size_t>(entry.uncompressed_size) + 1;
    const std::size_t guess = static_cast<std::size_t>(layout->block_size - '0') * 100000 + 4096;
    std::vector<std::string> parts(layout->blocks.size());
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> produced{0};
    std::atomic<bool> failed{false};
    const auto decode = [&]() noexcept {
        try {
            for (std::size_t i = next++; i < parts.size() && !failed; i = next++) {
                const std::vector<unsigned char> stream =
                    bzip2_stream_of_block(in, in_size, *layout, layout->blocks[i]);
                if (!decode_block(stream, parts[i], guess, limit) ||
                    (produced += parts[i].size()) >= limit) {
                    failed = true;
                }
            }
        } catch (...) {
            failed = true;
        }
    };
    std::optional<PooledTask> helper;
    try {
        helper.emplace(decode);
    } catch (...) {  // no memory to spare: this one decodes them all
    }
    decode();
    if (helper) helper->wait();
    if (failed) return false;
    for (const std::string& part : parts) {
        output.write(reinterpret_cast<const unsigned char*>(part.data()), part.size());
    }
    return true;
}

}  // namespace

void bunzip_entry(const EntryData& entry, EntryOutput& output) {
    if (bunzip_blocks(entry, output)) return;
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
