#include "zip/bzip2_blocks.hpp"

namespace quenwick::zip {

namespace {

constexpr std::uint64_t block_signature = 0x314159265359;  // the digits of pi
constexpr std::uint64_t end_signature = 0x177245385090;    // those of its square root
constexpr unsigned signature_bits = 48;
constexpr unsigned crc_bits = 32;
constexpr std::uint64_t header_bits = 32;  // "BZh" and the block size digit

// Reads bits MSB first; bits past the end read as zeros.
class BitReader {
public:
    BitReader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

    std::uint64_t bits(std::uint64_t at, unsigned count) const {
        std::uint64_t value = 0;
        for (unsigned i = 0; i < count; i += 8) {
            const unsigned take = count - i < 8 ? count - i : 8;
            value = (value << take) | (byte_at(at + i) >> (8 - take));
        }
        return value;
    }

    // The eight bits that begin at bit `at`.
    unsigned byte_at(std::uint64_t at) const {
        const std::size_t index = static_cast<std::size_t>(at / 8);
        const unsigned shift = static_cast<unsigned>(at % 8);
        const unsigned first = index < size_ ? data_[index] : 0;
        const unsigned second = index + 1 < size_ ? data_[index + 1] : 0;
        return ((first << shift) | (second >> (8 - shift))) & 0xFF;
    }

private:
    const unsigned char* data_;
    std::size_t size_;
};

// Appends bits MSB first.
class BitWriter {
public:
    explicit BitWriter(std::vector<unsigned char>& out) : out_(out) {}

    void put(std::uint64_t value, unsigned count) {
        for (unsigned i = count; i-- > 0;) put_bit(static_cast<unsigned>(value >> i) & 1);
    }

    void put_byte(unsigned byte) {
        if (used_ == 0) {
            out_.push_back(static_cast<unsigned char>(byte));
        } else {
            out_.back() = static_cast<unsigned char>(out_.back() | (byte >> used_));
            out_.push_back(static_cast<unsigned char>((byte << (8 - used_)) & 0xFF));
        }
    }

private:
    void put_bit(unsigned bit) {
        if (used_ == 0) out_.push_back(0);
        out_.back() = static_cast<unsigned char>(out_.back() | (bit << (7 - used_)));
        used_ = (used_ + 1) % 8;
    }

    std::vector<unsigned char>& out_;
    unsigned used_ = 0;  // bits of the last byte in use; 0: none open
};

std::uint32_t rotate_left(std::uint32_t value) { return (value << 1) | (value >> 31); }

}  // namespace

std::optional<Bzip2Layout> find_bzip2_blocks(const unsigned char* data, std::size_t size) {
    if (size < header_bits / 8 || data[0] != 'B' || data[1] != 'Z' || data[2] != 'h' ||
        data[3] < '1' || data[3] > '9') {
        return std::nullopt;
    }
    Bzip2Layout layout;
    layout.block_size = data[3];
    const BitReader reader(data, size);
    const std::uint64_t total_bits = std::uint64_t{size} * 8;
    const std::uint64_t mask = (std::uint64_t{1} << signature_bits) - 1;

    // Every bit position is tried, up to the first end signature: the window holds the eight
    // bytes from index on, and each of the first eight bit offsets in it is compared.
    std::uint64_t end_at = 0;
    std::uint64_t window = 0;
    const std::size_t first = header_bits / 8;
    for (std::size_t i = first; i < first + 8; ++i) {
        window = (window << 8) | (i < size ? data[i] : 0);
    }
    for (std::size_t index = first; index + signature_bits / 8 <= size && end_at == 0; ++index) {
        for (unsigned shift = 0; shift < 8; ++shift) {
            const std::uint64_t candidate = (window >> (16 - shift)) & mask;
            if (candidate != block_signature && candidate != end_signature) continue;
            const std::uint64_t at = std::uint64_t{index} * 8 + shift;
            if (at + signature_bits + crc_bits > total_bits) break;
            if (candidate == end_signature) {
                end_at = at;
                break;
            }
            if (!layout.blocks.empty()) layout.blocks.back().end_bit = at;
            layout.blocks.push_back(
                {at, 0, static_cast<std::uint32_t>(reader.bits(at + signature_bits, crc_bits))});
        }
        window = (window << 8) | (index + 8 < size ? data[index + 8] : 0);
    }
    if (end_at == 0 || layout.blocks.empty() || layout.blocks.front().begin_bit != header_bits) {
        return std::nullopt;
    }
    layout.blocks.back().end_bit = end_at;
    // The stream's CRC combines the blocks' CRCs in order.
    std::uint32_t combined = 0;
    for (const Bzip2Block& block : layout.blocks) combined = rotate_left(combined) ^ block.crc;
    if (combined != reader.bits(end_at + signature_bits, crc_bits)) return std::nullopt;
    return layout;
}

std::vector<unsigned char> bzip2_stream_of_block(const unsigned char* data, std::size_t size,
                                                 const Bzip2Layout& layout,
                                                 const Bzip2Block& block) {
    std::vector<unsigned char> out;
    out.reserve(static_cast<std::size_t>((block.end_bit - block.begin_bit) / 8 + 16));
    out.insert(out.end(), {'B', 'Z', 'h', layout.block_size});
    const BitReader reader(data, size);
    BitWriter writer(out);
    std::uint64_t at = block.begin_bit;
    for (; at + 8 <= block.end_bit; at += 8) writer.put_byte(reader.byte_at(at));
    writer.put(reader.bits(at, static_cast<unsigned>(block.end_bit - at)),
               static_cast<unsigned>(block.end_bit - at));
    writer.put(end_signature, signature_bits);
    // A stream of one block: its CRC is the stream's.
    writer.put(block.crc, crc_bits);
    return out;
}

}  // namespace quenwick::zip
