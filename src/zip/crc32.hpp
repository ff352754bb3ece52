#pragma once

#include <cstddef>
#include <cstdint>

namespace quenwick::zip {

// The CRC-32 of the ZIP format, continued over size more bytes; start from 0.
std::uint32_t crc32(std::uint32_t crc, const void* data, std::size_t size);

// The CRC-32 of two byte strings joined, from the CRC-32 of each and the second one's length
// (below 2 GiB, as zlib's offsets are 32 bits on some systems).
std::uint32_t crc32_join(std::uint32_t first, std::uint32_t second, std::uint64_t second_size);

}  // namespace quenwick::zip
