/*
 * Constants of the ZIP format used to read and write archive records: record signatures, the fixed
 * lengths of each record, the ZIP64 extra field id, the limits of 16- and 32-bit fields and two
 * version values.
 */
#pragma once

#include <cstdint>

namespace quenwick::zip {

// Signatures and fixed lengths of the archive's records.
inline constexpr std::uint32_t local_header_signature = 0x04034b50;
inline constexpr std::uint32_t central_header_signature = 0x02014b50;
inline constexpr std::uint32_t end_signature = 0x06054b50;
inline constexpr std::uint32_t zip64_end_signature = 0x06064b50;
inline constexpr std::uint32_t zip64_locator_signature = 0x07064b50;

// These are the fixed parts only; each record's variable fields, such as names, extra fields and
// comments, follow them.
inline constexpr std::size_t local_header_length = 30;
inline constexpr std::size_t central_header_length = 46;
inline constexpr std::size_t end_length = 22;
inline constexpr std::size_t zip64_end_length = 56;
inline constexpr std::size_t zip64_locator_length = 20;
// The end record's comment length is a 16-bit field, so its comment never exceeds this many bytes.
inline constexpr std::size_t max_comment_length = 0xFFFF;

// The extra field under which a header carries its 64-bit values when a 32-bit field holds
// u32_limit.
inline constexpr std::uint16_t zip64_extra_id = 0x0001;
inline constexpr std::uint32_t u32_limit = 0xFFFFFFFF;  // "the value is in the ZIP64 record"
inline constexpr std::uint16_t u16_limit = 0xFFFF;

inline constexpr std::uint16_t version_default = 20;
inline constexpr std::uint16_t version_zip64 = 45;

}  // namespace quenwick::zip
