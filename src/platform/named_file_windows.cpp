/*
 * Turns short names into long ones with GetLongPathNameW, and makes paths whole through
 * win32_long_name.
 */
#include <windows.h>

#include <string>

#include "platform/named_file.hpp"
#include "platform/windows_names.hpp"

namespace quenwick {

std::filesystem::path long_name_of(const std::filesystem::path& path) {
    const std::wstring& name = path.native();
    // Only a name with a "~" can be short; the others are left exactly as given.
    if (name.find(L'~') == std::wstring::npos) return path;
    // On success the call returns the length without the NUL. When the buffer is too small, it
    // returns the size needed including the NUL. A 300-character result first returns 301, the
    // buffer grows to 301, and the second call returns 300.
    std::wstring long_name(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD length =
            GetLongPathNameW(name.c_str(), long_name.data(), static_cast<DWORD>(long_name.size()));
        if (length == 0) return path;
        if (length < long_name.size()) {
            long_name.resize(length);
            return std::filesystem::path(long_name);
        }
        long_name.resize(length);
    }
    // Reached only if the name grew again between the two calls.
    return path;
}

std::filesystem::path whole_path(const std::filesystem::path& path) {
    return std::filesystem::path(win32_long_name(path));
}

}  // namespace quenwick
