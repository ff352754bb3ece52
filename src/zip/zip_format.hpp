#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The format's constants, in one place: methods, flags, and for each record its signature, its
// fixed length and the offset of every field in it, as the application note's tables give them.
// The reader looks fields up by these names; the writer writes them in this order.
namespace quenwick::zip {

// Compression methods of the application note that we know by name.
enum Method : std::uint16_t {
    method_store = 0,
    method_deflate = 8,
    method_bzip2 = 12,
    method_lzma = 14,
};

// Deflate turns two bits into at most one 258-byte match, so one input byte gives at most 1,032
// output bytes. A declared size beyond that cannot be true and is never allocated.
inline constexpr std::uint64_t deflate_largest_ratio = 1032;

// General-purpose bit flags.
inline constexpr std::uint16_t flag_encrypted = 0x0001;
inline constexpr std::uint16_t flag_data_descriptor = 0x0008;
inline constexpr std::uint16_t flag_strong_encryption = 0x0040;
inline constexpr std::uint16_t flag_utf8 = 0x0800;

// "version needed to extract": Deflate, and ZIP64.
inline constexpr std::uint16_t version_default = 20;
inline constexpr std::uint16_t version_zip64 = 45;

// A 32-bit field that holds this means "the value is in the ZIP64 record"; a 16-bit count
// likewise.
inline constexpr std::uint32_t u32_limit = 0xFFFFFFFF;
inline constexpr std::uint16_t u16_limit = 0xFFFF;
inline constexpr std::size_t max_comment_length = 0xFFFF;

// Local file header (4.3.7), followed by the name and the extra field.
namespace local_record {
inline constexpr std::uint32_t signature = 0x04034b50;
inline constexpr std::size_t length = 30;
inline constexpr std::size_t reader_version = 4;
inline constexpr std::size_t flags = 6;
inline constexpr std::size_t method = 8;
inline constexpr std::size_t modified_time = 10;
inline constexpr std::size_t modified_date = 12;
inline constexpr std::size_t crc32 = 14;
inline constexpr std::size_t compressed_size = 18;
inline constexpr std::size_t uncompressed_size = 22;
inline constexpr std::size_t name_length = 26;
inline constexpr std::size_t extra_length = 28;
}  // namespace local_record

// Central directory file header (4.3.12), followed by the name, the extra field and the comment.
namespace central_record {
inline constexpr std::uint32_t signature = 0x02014b50;
inline constexpr std::size_t length = 46;
inline constexpr std::size_t creator_version = 4;
inline constexpr std::size_t reader_version = 6;
inline constexpr std::size_t flags = 8;
inline constexpr std::size_t method = 10;
inline constexpr std::size_t modified_time = 12;
inline constexpr std::size_t modified_date = 14;
inline constexpr std::size_t crc32 = 16;
inline constexpr std::size_t compressed_size = 20;
inline constexpr std::size_t uncompressed_size = 24;
inline constexpr std::size_t name_length = 28;
inline constexpr std::size_t extra_length = 30;
inline constexpr std::size_t comment_length = 32;
inline constexpr std::size_t disk_start = 34;
inline constexpr std::size_t internal_attrs = 36;
inline constexpr std::size_t external_attrs = 38;
inline constexpr std::size_t local_header_offset = 42;
}  // namespace central_record

// End of central directory record (4.3.16), followed by the archive comment.
namespace end_record {
inline constexpr std::uint32_t signature = 0x06054b50;
inline constexpr std::size_t length = 22;
inline constexpr std::size_t disk = 4;
inline constexpr std::size_t directory_disk = 6;
inline constexpr std::size_t disk_entries = 8;
inline constexpr std::size_t entries = 10;
inline constexpr std::size_t directory_size = 12;
inline constexpr std::size_t directory_offset = 16;
inline constexpr std::size_t comment_length = 20;
}  // namespace end_record

// ZIP64 end of central directory record (4.3.14), without an extensible data sector.
namespace zip64_end_record {
inline constexpr std::uint32_t signature = 0x06064b50;
inline constexpr std::size_t length = 56;
inline constexpr std::size_t record_size = 4;  // of what follows this field
inline constexpr std::size_t creator_version = 12;
inline constexpr std::size_t reader_version = 14;
inline constexpr std::size_t disk = 16;
inline constexpr std::size_t directory_disk = 20;
inline constexpr std::size_t disk_entries = 24;
inline constexpr std::size_t entries = 32;
inline constexpr std::size_t directory_size = 40;
inline constexpr std::size_t directory_offset = 48;
}  // namespace zip64_end_record

// ZIP64 end of central directory locator (4.3.15), right before the end record.
namespace zip64_locator_record {
inline constexpr std::uint32_t signature = 0x07064b50;
inline constexpr std::size_t length = 20;
inline constexpr std::size_t record_disk = 4;
inline constexpr std::size_t record_offset = 8;
inline constexpr std::size_t total_disks = 16;
}  // namespace zip64_locator_record

// ZIP64 extended information extra field (4.5.3): its values in this order, each present only
// when the 32-bit field holds u32_limit.
namespace zip64_extra_field {
inline constexpr std::uint16_t id = 0x0001;
inline constexpr std::size_t header_length = 4;  // id and data size
}  // namespace zip64_extra_field

// One central-directory record, its fields named as in the application note. ZIP64 values are
// already folded in: sizes and offset are the real 64-bit ones.
struct FileHeader {
    std::string name;                   // decoded to UTF-8 (see decode_entry_name)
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
