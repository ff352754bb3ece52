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

// The description of the C library's last error, for messages.
std::string last_error_text();
// The same for an error number kept from earlier (0: an input/output error).
std::string error_text(int code);

}  // namespace quenwick::zip
