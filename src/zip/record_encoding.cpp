#include "zip/record_encoding.hpp"

#include <algorithm>

#include "zip/byte_order.hpp"
#include "zip/zip_records.hpp"

namespace quenwick::zip {

namespace {

std::uint32_t field32(std::uint64_t value, bool in_extra) {
    return in_extra ? u32_limit : static_cast<std::uint32_t>(value);
}

}  // namespace

std::string encode_local_header(const FileHeader& file, bool zip64_sizes) {
    std::string out;
    out.reserve(local_header_length + file.raw_name.size() + 20);
    put_u32(out, local_header_signature);
    put_u16(out, zip64_sizes ? version_zip64 : version_default);
    put_u16(out, file.flags);
    put_u16(out, file.method);
    put_u16(out, file.modified_time);
    put_u16(out, file.modified_date);
    out += encode_local_crc(file);
    if (zip64_sizes) {
        put_u32(out, u32_limit);
        put_u32(out, u32_limit);
    } else {
        out += encode_local_sizes(file, false);
    }
    put_u16(out, static_cast<std::uint16_t>(file.raw_name.size()));
    put_u16(out, zip64_sizes ? 20 : 0);
    out += file.raw_name;
    if (zip64_sizes) {
        put_u16(out, zip64_extra_id);
        put_u16(out, 16);
        out += encode_local_sizes(file, true);
    }
    return out;
}

std::size_t local_sizes_offset(const FileHeader& file, bool zip64_sizes) {
    return zip64_sizes ? local_header_length + file.raw_name.size() + 4 : 18;
}

std::string encode_local_crc(const FileHeader& file) {
    std::string out;
    put_u32(out, file.crc32);
    return out;
}

std::string encode_local_sizes(const FileHeader& file, bool zip64_sizes) {
    // The 32-bit fields hold compressed then uncompressed size; the ZIP64 field the other way.
    std::string out;
    if (zip64_sizes) {
        put_u64(out, file.uncompressed_size);
        put_u64(out, file.compressed_size);
    } else {
        put_u32(out, static_cast<std::uint32_t>(file.compressed_size));
        put_u32(out, static_cast<std::uint32_t>(file.uncompressed_size));
    }
    return out;
}

std::string encode_zip64_extra(const FileHeader& file, Zip64Fields fields) {
    if (!fields.any()) return {};
    std::string values;
    if (fields.sizes) {
        put_u64(values, file.uncompressed_size);
        put_u64(values, file.compressed_size);
    }
    if (fields.offset) put_u64(values, file.local_header_offset);
    std::string out;
    put_u16(out, zip64_extra_id);
    put_u16(out, static_cast<std::uint16_t>(values.size()));
    return out + values;
}

std::string encode_central_header(const FileHeader& file, Zip64Fields fields) {
    std::string out;
    out.reserve(central_header_length + file.raw_name.size() + file.extra.size());
    put_u32(out, central_header_signature);
    put_u16(out, file.creator_version);
    put_u16(out, file.reader_version);
    put_u16(out, file.flags);
    put_u16(out, file.method);
    put_u16(out, file.modified_time);
    put_u16(out, file.modified_date);
    put_u32(out, file.crc32);
    put_u32(out, field32(file.compressed_size, fields.sizes));
    put_u32(out, field32(file.uncompressed_size, fields.sizes));
    put_u16(out, static_cast<std::uint16_t>(file.raw_name.size()));
    put_u16(out, static_cast<std::uint16_t>(file.extra.size()));
    put_u16(out, 0);  // comment length
    put_u16(out, 0);  // disk number
    put_u16(out, file.internal_attrs);
    put_u32(out, file.external_attrs);
    put_u32(out, field32(file.local_header_offset, fields.offset));
    out += file.raw_name;
    out += file.extra;
    return out;
}

std::string encode_directory_end(std::uint64_t entries, std::uint64_t directory_offset,
                                 std::uint64_t directory_size, std::uint16_t creator_version) {
    std::string out;
    const bool zip64 = archive_needs_zip64(entries, directory_offset, directory_size);
    if (zip64) {
        const std::uint64_t record_offset = directory_offset + directory_size;
        put_u32(out, zip64_end_signature);
        put_u64(out, zip64_end_length - 12);  // the size of what follows this field
        put_u16(out, static_cast<std::uint16_t>((creator_version & 0xFF00) | version_zip64));
        put_u16(out, version_zip64);
        put_u32(out, 0);  // this disk
        put_u32(out, 0);  // the directory's disk
        put_u64(out, entries);
        put_u64(out, entries);
        put_u64(out, directory_size);
        put_u64(out, directory_offset);
        put_u32(out, zip64_locator_signature);
        put_u32(out, 0);
        put_u64(out, record_offset);
        put_u32(out, 1);  // disks in all
    }
    const auto entries16 = static_cast<std::uint16_t>(std::min<std::uint64_t>(entries, u16_limit));
    put_u32(out, end_signature);
    put_u16(out, 0);
    put_u16(out, 0);
    put_u16(out, entries16);
    put_u16(out, entries16);
    put_u32(out, static_cast<std::uint32_t>(std::min<std::uint64_t>(directory_size, u32_limit)));
    put_u32(out, static_cast<std::uint32_t>(std::min<std::uint64_t>(directory_offset, u32_limit)));
    put_u16(out, 0);  // comment length
    return out;
}

}  // namespace quenwick::zip
