#pragma once

#include <cstdint>
#include <string>

namespace quenwick::zip {

// Compression methods of the application note that we know by name.
enum Method : std::uint16_t {
    method_store = 0,
    method_deflate = 8,
    method_bzip2 = 12,
    method_lzma = 14,
};

// General-purpose bit flags.
inline constexpr std::uint16_t flag_encrypted = 0x0001;
inline constexpr std::uint16_t flag_data_descriptor = 0x0008;
inline constexpr std::uint16_t flag_strong_encryption = 0x0040;
inline constexpr std::uint16_t flag_utf8 = 0x0800;

// One central-directory record, its fields named as in the application note. ZIP64 values are
// already folded in: sizes and offset are the real 64-bit ones.
struct FileHeader {
    std::string name;                   // decoded to UTF-8 (code page 437 unless flag_utf8 is set)
    std::string raw_name;               // the name bytes as stored
    std::uint16_t creator_version = 0;  // "version made by": host system in the high byte
    std::uint16_t reader_version = 0;   // "version needed to extract"
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t modified_time = 0;  // MS-DOS time
    std::uint16_t modified_date = 0;  // MS-DOS date
    std::uint32_t crc32 = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint16_t internal_attrs = 0;
    std::uint32_t external_attrs = 0;
    std::uint64_t local_header_offset = 0;
    std::string extra;
    std::string comment;

    bool is_directory() const { return !raw_name.empty() && raw_name.back() == '/'; }
    bool utf8() const { return (flags & flag_utf8) != 0; }
};

}  // namespace quenwick::zip
