#include "zip/record_encoding.hpp"

#include <algorithm>

#include "zip/byte_order.hpp"

namespace quenwick::zip {

namespace {

std::uint32_t field32(std::uint64_t value, bool in_extra) {
    return in_extra ? u32_limit : static_cast<std::uint32_t>(value);
}

// The length of the local header's ZIP64 extra field: its header and both sizes.
constexpr std::uint16_t local_zip64_extra_length = zip64_extra_field::header_length + 16;

}  // namespace

std::string encode_local_header(const FileHeader& file, bool zip64_sizes) {
    std::string out;
    out.reserve(local_record::length + file.raw_name.size() + local_zip64_extra_length);
    put_u32(out, local_record::signature);
    put_u16(out, zip64_sizes ? version_zip64 : version_default);  // version needed to extract
    put_u16(out, file.flags);                                     // general purpose bit flag
    put_u16(out, file.method);                                    // compression method
    put_u16(out, file.modified_time);                             // last mod file time
    put_u16(out, file.modified_date);                             // last mod file date
    out += encode_local_crc(file);                                // crc-32
    if (zip64_sizes) {
        put_u32(out, u32_limit);  // compressed size: in the extra field
        put_u32(out, u32_limit);  // uncompressed size: in the extra field
    } else {
        out += encode_local_sizes(file, false);  // compressed size, uncompressed size
    }
    put_u16(out, static_cast<std::uint16_t>(file.raw_name.size()));  // file name length
    put_u16(out, zip64_sizes ? local_zip64_extra_length : 0);        // extra field length
    out += file.raw_name;                                            // file name
    if (zip64_sizes) {
        put_u16(out, zip64_extra_field::id);         // header ID
        put_u16(out, local_zip64_extra_length - 4);  // data size
        out += encode_local_sizes(file, true);       // original size, compressed size
    }
    return out;
}

std::size_t local_sizes_offset(const FileHeader& file, bool zip64_sizes) {
    return zip64_sizes
               ? local_record::length + file.raw_name.size() + zip64_extra_field::header_length
               : local_record::compressed_size;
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
        put_u64(values, file.uncompressed_size);  // original size
        put_u64(values, file.compressed_size);    // compressed size
    }
    if (fields.offset) put_u64(values, file.local_header_offset);  // relative header offset
    std::string out;
    put_u16(out, zip64_extra_field::id);                      // header ID
    put_u16(out, static_cast<std::uint16_t>(values.size()));  // data size
    return out + values;
}

std::string encode_central_header(const FileHeader& file, Zip64Fields fields) {
    std::string out;
    out.reserve(central_record::length + file.raw_name.size() + file.extra.size());
    put_u32(out, central_record::signature);
    put_u16(out, file.creator_version);                              // version made by
    put_u16(out, file.reader_version);                               // version needed to extract
    put_u16(out, file.flags);                                        // general purpose bit flag
    put_u16(out, file.method);                                       // compression method
    put_u16(out, file.modified_time);                                // last mod file time
    put_u16(out, file.modified_date);                                // last mod file date
    put_u32(out, file.crc32);                                        // crc-32
    put_u32(out, field32(file.compressed_size, fields.sizes));       // compressed size
    put_u32(out, field32(file.uncompressed_size, fields.sizes));     // uncompressed size
    put_u16(out, static_cast<std::uint16_t>(file.raw_name.size()));  // file name length
    put_u16(out, static_cast<std::uint16_t>(file.extra.size()));     // extra field length
    put_u16(out, 0);                                                 // file comment length
    put_u16(out, 0);                                                 // disk number start
    put_u16(out, file.internal_attrs);                               // internal file attributes
    put_u32(out, file.external_attrs);                               // external file attributes
    put_u32(out, field32(file.local_header_offset, fields.offset));  // relative header offset
    out += file.raw_name;                                            // file name
    out += file.extra;                                               // extra field
    return out;
}

std::string encode_directory_end(std::uint64_t entries, std::uint64_t directory_offset,
                                 std::uint64_t directory_size, std::uint16_t creator_version) {
    std::string out;
    if (archive_needs_zip64(entries, directory_offset, directory_size)) {
        const std::uint64_t record_offset = directory_offset + directory_size;
        // ZIP64 end of central directory record.
        put_u32(out, zip64_end_record::signature);
        put_u64(out, zip64_end_record::length - 12);  // size of the record after this field
        put_u16(out, static_cast<std::uint16_t>((creator_version & 0xFF00) | version_zip64));
        put_u16(out, version_zip64);     // version needed to extract
        put_u32(out, 0);                 // number of this disk
        put_u32(out, 0);                 // disk with the start of the central directory
        put_u64(out, entries);           // entries on this disk
        put_u64(out, entries);           // entries in all
        put_u64(out, directory_size);    // size of the central directory
        put_u64(out, directory_offset);  // offset of the central directory
        // ZIP64 end of central directory locator.
        put_u32(out, zip64_locator_record::signature);
        put_u32(out, 0);              // disk with the ZIP64 end record
        put_u64(out, record_offset);  // relative offset of the ZIP64 end record
        put_u32(out, 1);              // total number of disks
    }
    // A field that does not fit holds its limit, which sends readers to the ZIP64 record.
    const auto entries16 = static_cast<std::uint16_t>(std::min<std::uint64_t>(entries, u16_limit));
    put_u32(out, end_record::signature);
    put_u16(out, 0);          // number of this disk
    put_u16(out, 0);          // disk with the start of the central directory
    put_u16(out, entries16);  // entries on this disk
    put_u16(out, entries16);  // entries in all
    put_u32(out, static_cast<std::uint32_t>(std::min<std::uint64_t>(directory_size, u32_limit)));
    put_u32(out, static_cast<std::uint32_t>(std::min<std::uint64_t>(directory_offset, u32_limit)));
    put_u16(out, 0);  // comment length
    return out;
}

}  // namespace quenwick::zip
