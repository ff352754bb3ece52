#include <windows.h>

#include "platform/folder_creation.hpp"
#include "platform/system_error.hpp"
#include "platform/windows_names.hpp"

namespace quenwick {

namespace {

bool is_folder(const std::wstring& name) {
    const DWORD attributes = GetFileAttributesW(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The folder above a long-form name ("\\?\C:\a\b" gives "\\?\C:\a"); empty at the root.
std::wstring parent_of(const std::wstring& name) {
    const std::size_t last = name.find_last_of(L'\\');
    // "\\?\" and "\\?\UNC\" are no folders, nor is a drive or share on its own.
    if (last == std::wstring::npos || last < 7) return {};
    return name.substr(0, last);
}

void create(const std::wstring& name, std::error_code& error, int depth) {
    if (CreateDirectoryW(name.c_str(), nullptr)) return;
    DWORD failure = GetLastError();
    if (failure == ERROR_PATH_NOT_FOUND && depth < 4096) {
        const std::wstring parent = parent_of(name);
        if (!parent.empty()) {
            create(parent, error, depth + 1);
            if (error) return;
            if (CreateDirectoryW(name.c_str(), nullptr)) return;
            failure = GetLastError();
        }
    }
    // Made meanwhile by another, or there all along; a file of that name is a failure.
    if (is_folder(name)) return;
    error = std::error_code(static_cast<int>(failure), std::system_category());
}

}  // namespace

void create_folders(const std::filesystem::path& folder, std::error_code& error) {
    error.clear();
    if (folder.empty()) return;
    std::wstring name = win32_long_name(folder);
    while (name.size() > 4 && (name.back() == L'\\' || name.back() == L'/')) name.pop_back();
    if (is_folder(name)) return;
    create(name, error, 0);
}

}  // namespace quenwick
