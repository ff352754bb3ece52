#include "zip/entry_name.hpp"

#include "zip/zip_reader.hpp"

namespace quenwick::zip {

namespace {

// Length of the valid UTF-8 sequence at the start of text, or 0 when it is not one.
std::size_t valid_sequence_length(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    }
    return length;
}

}  // namespace

std::string decode_entry_name(std::string_view raw_name, bool utf8_flag) {
    if (!utf8_flag) return decode_cp437(raw_name);
    std::string name;
    name.reserve(raw_name.size());
    while (!raw_name.empty()) {
        const std::size_t length = valid_sequence_length(raw_name);
        if (length == 0) {
            name += "\xEF\xBF\xBD";
            raw_name.remove_prefix(1);
        } else {
            name.append(raw_name.substr(0, length));
            raw_name.remove_prefix(length);
        }
    }
    return name;
}

}  // namespace quenwick::zip
