#pragma once

#include <string>
#include <string_view>

namespace quenwick::zip {

// An entry's name in UTF-8: the bytes as they are when the UTF-8 flag is set (each invalid
// sequence replaced by U+FFFD so that messages stay valid text). Without the flag, bytes that
// are valid UTF-8 and hold at least one multi-byte sequence are taken as UTF-8, as macOS's
// archiver writes names and as other readers take them; any other name is code page 437.
std::string decode_entry_name(std::string_view raw_name, bool utf8_flag);

}  // namespace quenwick::zip
