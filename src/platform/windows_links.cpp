#include "platform/windows_links.hpp"

#include <windows.h>

#include "platform/windows_names.hpp"

namespace quenwick {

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
