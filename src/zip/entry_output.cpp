/*
 * Follows one entry's decompressed bytes: write() counts them, extends the CRC-32 and passes them
 * to the sink, and check() then compares both totals with the header.
 */
#include <string>

#include "zip/crc32.hpp"
#include "zip/decompressors.hpp"

namespace quenwick::zip {

void EntryOutput::write(const unsigned char* data, std::size_t size) {
    if (size == 0) return;
    // Tested against the remaining room, not size_ + size, so it cannot overflow; excess bytes are
    // refused before any reach the sink.
    if (size > declared_size_ - size_) {
        throw EntryFault("has the wrong size: it holds more than the " +
                         std::to_string(declared_size_) + " bytes that its header declares");
    }
    size_ += size;
    crc_ = crc32(crc_, data, size);
    sink_(std::string_view(reinterpret_cast<const char*>(data), size));
}

void EntryOutput::check(std::uint32_t declared_crc) const {
    if (size_ != declared_size_) {
        throw EntryFault("has the wrong size: its header declares " +
                         std::to_string(declared_size_) + " bytes, its data holds " +
                         std::to_string(size_));
    }
    if (crc_ != declared_crc) throw EntryFault("fails its CRC-32 check: its data is damaged");
}

}  // namespace quenwick::zip
