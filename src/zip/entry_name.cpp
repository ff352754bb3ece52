/*
 * Turns an entry's raw name bytes into UTF-8, chosen by the UTF-8 flag, then by plain UTF-8
 * validity, else as code page 437.
 */
#include "zip/entry_name.hpp"

#include <algorithm>

#include "zip/utf8_validity.hpp"
#include "zip/zip_reader.hpp"

namespace quenwick::zip {

namespace {

bool utf8_without_flag(std::string_view raw_name) {
    const bool beyond_ascii = std::any_of(raw_name.begin(), raw_name.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x80;
    });
    // An all-ASCII name returns false here and so takes the code page 437 path.
    return beyond_ascii && !invalid_utf8_offset(raw_name);
}

}  // namespace

std::string decode_entry_name(std::string_view raw_name, bool utf8_flag) {
    if (utf8_flag) return replace_invalid_utf8(raw_name);
    if (utf8_without_flag(raw_name)) return std::string(raw_name);
    return decode_cp437(raw_name);
}

}  // namespace quenwick::zip
