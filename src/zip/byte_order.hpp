/*
 * Decodes fixed-width unsigned integers from a byte pointer and appends them to a string, lowest
 * byte first.
 */
#pragma once

#include <cstdint>
#include <string>

namespace quenwick::zip {

// Every number in a ZIP archive is little-endian, whatever the machine.
inline std::uint16_t get_u16(const unsigned char* p) {
    // Example: the bytes 0x34, 0x12 give 0x1234.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t get_u32(const unsigned char* p) {
    // Each byte is widened to 32 bits before its shift, so a shift by 24 never lands in a signed
    // int's sign bit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline std::uint64_t get_u64(const unsigned char* p) {
    // The low 32-bit word comes first in memory, the high word four bytes later.
    return static_cast<std::uint64_t>(get_u32(p)) |
           (static_cast<std::uint64_t>(get_u32(p + 4)) << 32);
}

inline void put_u16(std::string& out, std::uint16_t v) {
    // Low byte first: 0x1234 appends 0x34, then 0x12.
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

inline void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline void put_u64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace quenwick::zip
