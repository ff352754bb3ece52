#pragma once

#include <cstddef>
#include <cstdint>

namespace quenwick::zip {

// The CRC-32 of the ZIP format, continued over size more bytes; start from 0.
std::uint32_t crc32(std::uint32_t crc, const void* data, std::size_t size);

}  // namespace quenwick::zip
