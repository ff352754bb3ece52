/*
 * Formats archive names for messages: just the last path component, as UTF-8, in single quotes, so
 * "/tmp/a.zip" gives "'a.zip'".
 */
#include "zip/zip_error.hpp"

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

}  // namespace quenwick::zip
