#pragma once

#include <cstdint>
#include <string>

#include "zip/zip64_rules.hpp"
#include "zip/zip_format.hpp"

namespace quenwick::zip {

// The local header of an entry: its sizes and CRC-32 in place (no data descriptor), in a ZIP64
// extra field when zip64_sizes is set.
std::string encode_local_header(const FileHeader& file, bool zip64_sizes);

// Where the sizes lie inside the local header, for writing them afterwards (the CRC-32 lies at
// local_record::crc32).
std::size_t local_sizes_offset(const FileHeader& file, bool zip64_sizes);
// The CRC-32 and both sizes as they stand at those places.
std::string encode_local_crc(const FileHeader& file);
std::string encode_local_sizes(const FileHeader& file, bool zip64_sizes);

// The central directory's ZIP64 extra field for those values, empty when there are none.
std::string encode_zip64_extra(const FileHeader& file, Zip64Fields fields);

// The central-directory record; file.extra holds the extra field as it is to be written.
std::string encode_central_header(const FileHeader& file, Zip64Fields fields);

// The end records: ZIP64 end record and locator when needed, then the end record.
std::string encode_directory_end(std::uint64_t entries, std::uint64_t directory_offset,
                                 std::uint64_t directory_size, std::uint16_t creator_version);

}  // namespace quenwick::zip
