#include <windows.h>

#include "platform/windows_names.hpp"

namespace quenwick {

namespace {

// Directories take a little less than MAX_PATH: room is kept for an 8.3 file name in them.
constexpr std::size_t longest_plain_name = MAX_PATH - 12;

bool is_special(const std::wstring& name) {
    return name.starts_with(L"\\\\?\\") || name.starts_with(L"\\\\.\\");
}

}  // namespace

std::wstring win32_long_name(const std::filesystem::path& path) {
    const std::wstring& name = path.native();
    if (name.empty() || is_special(name)) return name;
    // The system's own reading of the path: made whole, "/" and ".." read, trailing dots and
    // spaces dropped, as the long form would not.
    std::wstring full(name.size() + MAX_PATH, L'\0');
    DWORD length =
        GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length >= full.size()) {
        full.resize(length);
        length =
            GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    if (length == 0 || length >= full.size()) return name;
    full.resize(length);
    if (is_special(full)) return full;
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::wstring win32_name(const std::filesystem::path& path) {
    const std::wstring& name = path.native();
    if (name.size() < longest_plain_name) return name;
    return win32_long_name(path);
}

bool is_windows_link(std::uint32_t attributes, std::uint32_t reparse_tag) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           (reparse_tag == IO_REPARSE_TAG_SYMLINK || reparse_tag == IO_REPARSE_TAG_MOUNT_POINT);
}

bool names_windows_link(const std::filesystem::path& path) {
    // A search for the name itself gives its entry, and with it the reparse tag.
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileExW(win32_name(path).c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return is_windows_link(found.dwFileAttributes, found.dwReserved0);
}

}  // namespace quenwick
