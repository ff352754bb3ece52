#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace quenwick::zip {

// Every failure of the container code: the message says which entry (or the archive) and what
// went wrong, e.g. "entry 'mission': CRC-32 mismatch".
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file's name in UTF-8 and in single quotes, for messages.
std::string quoted_name(const std::filesystem::path& path);

}  // namespace quenwick::zip
