#include "platform/utf8_path.hpp"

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

}  // namespace quenwick
