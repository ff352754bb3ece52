/*
 * Computes the ZIP CRC-32 with libdeflate, and joins two CRCs with zlib's crc32_combine so that
 * slices checksummed apart give the CRC of the whole.
 */
#include "zip/crc32.hpp"

#include <libdeflate.h>
#include <zlib.h>

namespace quenwick::zip {

std::uint32_t crc32(std::uint32_t crc, const void* data, std::size_t size) {
    return static_cast<std::uint32_t>(libdeflate_crc32(crc, data, size));
}

std::uint32_t crc32_join(std::uint32_t first, std::uint32_t second, std::uint64_t second_size) {
    // The length is cast to z_off_t, so it must fit there.
    return static_cast<std::uint32_t>(
        crc32_combine(first, second, static_cast<z_off_t>(second_size)));
}

}  // namespace quenwick::zip
