#pragma once

#include <cstdint>

namespace quenwick::zip {

// Which values of an entry go to the ZIP64 extra field: a value needs it when it does not fit
// in 32 bits (0xFFFFFFFF itself means "see the extra field"). The two sizes always travel
// together, as the local header must carry both.
struct Zip64Fields {
    bool sizes = false;
    bool offset = false;
    bool any() const { return sizes || offset; }
};

Zip64Fields zip64_fields(std::uint64_t uncompressed_size, std::uint64_t compressed_size,
                         std::uint64_t local_header_offset);

// Whether the archive needs the ZIP64 end records: 65,535 entries or more (a count of 0xFFFF
// is itself the "see the ZIP64 record" marker), or a central directory whose offset or size
// does not fit in 32 bits.
bool archive_needs_zip64(std::uint64_t entries, std::uint64_t directory_offset,
                         std::uint64_t directory_size);

}  // namespace quenwick::zip
