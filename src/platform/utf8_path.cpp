#include "platform/utf8_path.hpp"

#include <type_traits>

namespace quenwick {

std::filesystem::path path_from_utf8(std::string_view text) {
    // char8_t is the type that std::filesystem reads as UTF-8 on every platform.
    std::u8string u8(text.begin(), text.end());
    return std::filesystem::path(u8);
}

std::string path_to_utf8(const std::filesystem::path& path) {
    const std::u8string u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

std::u16string utf16_keeping_bytes(std::string_view text) {
    std::u16string units;
    units.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Strict UTF-8: C0, C1 and F5 to FF never lead, and below no overlong form, no
        // surrogate and nothing above U+10FFFF.
        const std::size_t length = lead < 0x80                    ? 1
                                   : lead >= 0xC2 && lead <= 0xDF ? 2
                                   : lead >= 0xE0 && lead <= 0xEF ? 3
                                   : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                                  : 0;
        char32_t point = length == 1 ? lead : lead & (0x7F >> length);
        bool valid = length > 0 && length <= text.size() - i;
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            point = point << 6 | (next & 0x3F);
        }
        valid = valid && !(length == 3 && point < 0x800) &&
                !(length == 4 && (point < 0x10000 || point > 0x10FFFF)) &&
                !(point >= 0xD800 && point <= 0xDFFF);
        if (!valid) {
            units.push_back(static_cast<char16_t>(0xDC00 + lead));
            ++i;
            continue;
        }
        if (point >= 0x10000) {
            point -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (point >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (point & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(point));
        }
        i += length;
    }
    return units;
}

namespace {

// A template, so that only the branch of this system's kind of name is compiled.
template <typename Name>
std::u16string units_of(const Name& name) {
    if constexpr (std::is_same_v<typename Name::value_type, char>) {
        return utf16_keeping_bytes(name);
    } else {
        return std::u16string(name.begin(), name.end());
    }
}

}  // namespace

std::u16string path_to_utf16(const std::filesystem::path& path) { return units_of(path.native()); }

}  // namespace quenwick
