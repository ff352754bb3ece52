#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quenwick::zip {

// A bzip2 stream is a 4-byte header ("BZh" and the block size, '1' to '9'), then blocks that each
// begin with a 48-bit signature and the block's CRC, then a 48-bit end signature and the CRC of
// the whole stream, all packed bit after bit (the most significant bit first). The blocks do not
// depend on each other, so each can be decoded on its own.
struct Bzip2Block {
    std::uint64_t begin_bit = 0;  // of its signature
    std::uint64_t end_bit = 0;    // the next block's signature, or the end signature
    std::uint32_t crc = 0;
};

struct Bzip2Layout {
    unsigned char block_size = '9';  // the header's digit
    std::vector<Bzip2Block> blocks;
};

// The blocks of the stream that begins data, found by their signatures. nullopt when they do not
// line up as one whole stream: no header, no end, or block CRCs that do not combine to the
// stream's (a signature's bits may also occur by chance inside a block).
std::optional<Bzip2Layout> find_bzip2_blocks(const unsigned char* data, std::size_t size);

// A whole stream of the one block: the header, the block's bits, the end signature and the
// block's CRC as the stream's. Decoded, it gives the block's data alone.
std::vector<unsigned char> bzip2_stream_of_block(const unsigned char* data, std::size_t size,
                                                 const Bzip2Layout& layout,
                                                 const Bzip2Block& block);

}  // namespace quenwick::zip
