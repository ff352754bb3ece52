/*
 * Decides which values force ZIP64 records: any value at or above the 32-bit limit, or 16-bit for
 * entry counts.
 */
#include "zip/zip64_rules.hpp"

#include "zip/zip_format.hpp"

namespace quenwick::zip {

Zip64Fields zip64_fields(std::uint64_t uncompressed_size, std::uint64_t compressed_size,
                         std::uint64_t local_header_offset) {
    // Sizes 0xFFFFFFFF and 10 give sizes true, so both sizes move together.
    return {uncompressed_size >= u32_limit || compressed_size >= u32_limit,
            local_header_offset >= u32_limit};
}

bool archive_needs_zip64(std::uint64_t entries, std::uint64_t directory_offset,
                         std::uint64_t directory_size) {
    return entries >= u16_limit || directory_offset >= u32_limit || directory_size >= u32_limit;
}

}  // namespace quenwick::zip
