#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quenwick {

// The one way between UTF-8 text and paths: right on Windows too, where the narrow
// std::filesystem constructors take the ANSI code page, not UTF-8.
std::filesystem::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const std::filesystem::path& path);

// Text as UTF-16 code units with nothing lost: each byte that is no part of valid UTF-8 becomes
// the unit 0xDC00 plus the byte (U+DC80 to U+DCFF, lone surrogates that valid text never holds,
// as Python's os.fsdecode reads a file name), so that the bytes can always be had back.
std::u16string utf16_keeping_bytes(std::string_view text);

// A path as UTF-16 code units, whatever it holds: on Windows its own units, a lone surrogate
// too; elsewhere its bytes as utf16_keeping_bytes gives them.
std::u16string path_to_utf16(const std::filesystem::path& path);

}  // namespace quenwick
