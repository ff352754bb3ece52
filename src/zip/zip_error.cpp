#include "zip/zip_error.hpp"

#include <cerrno>
#include <system_error>

#include "platform/system_error.hpp"

namespace quenwick::zip {

std::string quoted_name(const std::filesystem::path& path) {
    const std::u8string name = path.filename().u8string();
    std::string quoted;
    quoted.reserve(name.size() + 2);
    quoted += '\'';
    quoted.append(name.begin(), name.end());
    quoted += '\'';
    return quoted;
}

std::string last_error_text() { return error_text(errno); }

std::string error_text(int code) {
    return code != 0 ? error_description({code, std::generic_category()}) : "input/output error";
}

}  // namespace quenwick::zip
