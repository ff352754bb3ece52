#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "zip/byte_order.hpp"

namespace quenwick::zip {

// A record read past its end: the caller says which record and why it cannot be whole.
class RecordTooShort : public std::runtime_error {
public:
    RecordTooShort() : std::runtime_error("record too short") {}
};

// The bytes of one record, read at the field offsets that zip_format.hpp names. Every read is
// checked against the end of the bytes, so a short or lying record can never lead the parser
// outside them: it throws RecordTooShort instead.
class RecordCursor {
public:
    RecordCursor() = default;
    RecordCursor(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
    explicit RecordCursor(std::string_view bytes)
        : RecordCursor(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) {}

    std::size_t size() const { return size_; }
    bool holds(std::size_t offset, std::size_t length) const {
        return offset <= size_ && length <= size_ - offset;
    }

    std::uint16_t u16(std::size_t offset) const { return get_u16(at(offset, 2)); }
    std::uint32_t u32(std::size_t offset) const { return get_u32(at(offset, 4)); }
    std::uint64_t u64(std::size_t offset) const { return get_u64(at(offset, 8)); }

    std::string_view bytes(std::size_t offset, std::size_t length) const {
        return {reinterpret_cast<const char*>(at(offset, length)), length};
    }
    // The bytes from offset on, as a record of their own.
    RecordCursor from(std::size_t offset, std::size_t length) const {
        return {at(offset, length), length};
    }

private:
    const unsigned char* at(std::size_t offset, std::size_t length) const {
        if (!holds(offset, length)) throw RecordTooShort();
        return data_ + offset;
    }

    const unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace quenwick::zip
