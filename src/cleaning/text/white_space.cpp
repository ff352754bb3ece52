#include "cleaning/text/white_space.hpp"

namespace quenwick {

std::size_t white_space_length(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return 0;
    const auto byte = [&](std::size_t k) {
        return pos + k < text.size() ? static_cast<unsigned char>(text[pos + k]) : 0u;
    };
    const unsigned lead = byte(0);
    if ((lead >= 0x09 && lead <= 0x0D) || (lead >= 0x1C && lead <= 0x20)) return 1;
    switch (lead) {
        case 0xC2:  // U+0085, U+00A0
            return byte(1) == 0x85 || byte(1) == 0xA0 ? 2 : 0;
        case 0xE1:  // U+1680
            return byte(1) == 0x9A && byte(2) == 0x80 ? 3 : 0;
        case 0xE2:
            if (byte(1) == 0x80) {  // U+2000 to U+200A, U+2028, U+2029, U+202F
                const unsigned last = byte(2);
                return (last >= 0x80 && last <= 0x8A) || last == 0xA8 || last == 0xA9 ||
                               last == 0xAF
                           ? 3
                           : 0;
            }
            return byte(1) == 0x81 && byte(2) == 0x9F ? 3 : 0;  // U+205F
        case 0xE3:                                              // U+3000
            return byte(1) == 0x80 && byte(2) == 0x80 ? 3 : 0;
        default:
            return 0;
    }
}

std::string_view trim_white_space(std::string_view text) {
    while (const std::size_t length = white_space_length(text, 0)) text.remove_prefix(length);
    // A white-space character at the end is one to three bytes long; its first byte is never a
    // continuation byte, so testing each length from the end finds it without decoding backwards.
    for (bool trimmed = true; trimmed;) {
        trimmed = false;
        for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length) {
            if (white_space_length(text, text.size() - length) == length) {
                text.remove_suffix(length);
                trimmed = true;
                break;
            }
        }
    }
    return text;
}

std::size_t skip_white_space(std::string_view text, std::size_t pos) {
    while (const std::size_t length = white_space_length(text, pos)) pos += length;
    return pos;
}

}  // namespace quenwick
