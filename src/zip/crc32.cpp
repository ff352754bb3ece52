#include "zip/crc32.hpp"

#include <libdeflate.h>

namespace quenwick::zip {

std::uint32_t crc32(std::uint32_t crc, const void* data, std::size_t size) {
    return static_cast<std::uint32_t>(libdeflate_crc32(crc, data, size));
}

}  // namespace quenwick::zip
