#include <windows.h>

#include <string>

#include "platform/path_status.hpp"
#include "platform/platform_rules.hpp"
#include "platform/system_error.hpp"
#include "platform/utf8_path.hpp"
#include "platform/windows_names.hpp"

namespace quenwick {

namespace fs = std::filesystem;

namespace {

bool names_nothing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
           error == ERROR_INVALID_NAME || error == ERROR_INVALID_DRIVE ||
           error == ERROR_BAD_NETPATH || error == ERROR_BAD_NET_NAME;
}

constexpr DWORD kept_attribute_bits = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// The status of an entry of these attributes and size. Its bits are those the C runtime gives:
// read and write for all, no write when read-only, and search for a folder.
PathStatus status_from(DWORD attributes, bool link, DWORD size_high, DWORD size_low) {
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    fs::perms permissions =
        (attributes & FILE_ATTRIBUTE_READONLY) != 0
            ? fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read
            : fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
    if (folder)
        permissions |= fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    const fs::file_type type = link     ? fs::file_type::symlink
                               : folder ? fs::file_type::directory
                                        : fs::file_type::regular;
    PathStatus status;
    status.status = fs::file_status(type, permissions);
    if (type == fs::file_type::regular) status.size = (std::uint64_t{size_high} << 32) | size_low;
    status.kept_attributes = attributes & kept_attribute_bits;
    return status;
}

fs::file_status nothing_or_failure(std::error_code& error) {
    const DWORD failure = GetLastError();
    if (names_nothing(failure)) {
        error.clear();
        return fs::file_status(fs::file_type::not_found);
    }
    error = last_system_error();
    return fs::file_status(fs::file_type::none);
}

// Only a reparse point can be a link; only some are (see windows_names.hpp).
bool is_link(const fs::path& path, const WIN32_FILE_ATTRIBUTE_DATA& data) {
    return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && names_windows_link(path);
}

// The file's data, links followed: what the link's target is.
bool followed_data(const fs::path& path, BY_HANDLE_FILE_INFORMATION& info) {
    HANDLE handle = CreateFileW(win32_name(path).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool read = GetFileInformationByHandle(handle, &info) != 0;
    const DWORD failure = GetLastError();
    CloseHandle(handle);
    SetLastError(failure);
    return read;
}

}  // namespace

PathStatus path_status(const fs::path& path, std::error_code& error, Links links) {
    error.clear();
    // Looked at by its attributes, which open nothing: a device's name (COM1) stays unopened.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(win32_name(path).c_str(), GetFileExInfoStandard, &data)) {
        return {nothing_or_failure(error)};
    }
    const bool link = is_link(path, data);
    if (links == Links::not_followed || !link ||
        PlatformRules::native().is_device_name(path_to_utf8(path.filename()))) {
        return status_from(data.dwFileAttributes, link && links == Links::not_followed,
                           data.nFileSizeHigh, data.nFileSizeLow);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!followed_data(path, info)) return {nothing_or_failure(error)};
    return status_from(info.dwFileAttributes & ~FILE_ATTRIBUTE_REPARSE_POINT, false,
                       info.nFileSizeHigh, info.nFileSizeLow);
}

void set_path_permissions(const fs::path& path, fs::perms permissions, std::error_code& error) {
    error.clear();
    const std::wstring name = win32_name(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = last_system_error();
        return;
    }
    // As the C runtime's chmod reads the bits: read-only when the owner may not write.
    const bool read_only = (permissions & fs::perms::owner_write) == fs::perms::none;
    const DWORD wanted = read_only ? (attributes | FILE_ATTRIBUTE_READONLY) &
                                         ~static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL)
                                   : attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    if (wanted != attributes && !SetFileAttributesW(name.c_str(), wanted)) {
        error = last_system_error();
    }
}

fs::path long_name_of(const fs::path& path) {
    const std::wstring& name = path.native();
    // Only a name with a "~" can be short; the others are left exactly as given.
    if (name.find(L'~') == std::wstring::npos) return path;
    std::wstring long_name(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD length =
            GetLongPathNameW(name.c_str(), long_name.data(), static_cast<DWORD>(long_name.size()));
        if (length == 0) return path;
        if (length < long_name.size()) {
            long_name.resize(length);
            return fs::path(long_name);
        }
        long_name.resize(length);
    }
    return path;
}

fs::path whole_path(const fs::path& path) { return fs::path(win32_long_name(path)); }

}  // namespace quenwick
