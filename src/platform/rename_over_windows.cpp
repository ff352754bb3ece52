#include <windows.h>

#include <system_error>

#include "platform/held_files.hpp"
#include "platform/rename_over.hpp"
#include "platform/system_error.hpp"
#include "platform/windows_names.hpp"

namespace quenwick {

void rename_over(const std::filesystem::path& from, const std::filesystem::path& to,
                 ReplacedFile replaced) {
    const std::wstring source = win32_name(from);
    const std::wstring target = win32_name(to);
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    if (replaced == ReplacedFile::even_read_only) {
        attributes = GetFileAttributesW(target.c_str());
        const bool read_only = attributes != INVALID_FILE_ATTRIBUTES &&
                               (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
                               (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
        if (read_only) {
            SetFileAttributesW(target.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
        } else {
            attributes = INVALID_FILE_ATTRIBUTES;
        }
    }
    const bool moved = retry_while_held([&] {
        return MoveFileExW(source.c_str(), target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    });
    if (!moved) {
        const std::error_code code = last_system_error();
        if (attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(target.c_str(), attributes);
        throw std::system_error(code);
    }
}

void rename_to_free_name(const std::filesystem::path& from, const std::filesystem::path& to) {
    const std::wstring source = win32_name(from);
    const std::wstring target = win32_name(to);
    // Without MOVEFILE_REPLACE_EXISTING the move refuses a name that is taken. A file held by
    // another program is waited for, as every other step waits.
    const bool moved = retry_while_held(
        [&] { return MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0; });
    if (!moved) {
        const std::error_code code = last_system_error();
        if (code.value() == ERROR_ALREADY_EXISTS || code.value() == ERROR_FILE_EXISTS) {
            throw std::system_error(std::make_error_code(std::errc::file_exists));
        }
        throw std::system_error(code);
    }
}

bool remove_file(const std::filesystem::path& path) noexcept {
    try {
        const std::wstring name = win32_name(path);
        return retry_while_held([&] {
            if (DeleteFileW(name.c_str()) != 0 || GetLastError() == ERROR_FILE_NOT_FOUND) {
                return true;
            }
            // A copy of a read-only file is read-only too, and DeleteFileW refuses it as it
            // refuses one held elsewhere: ours all the same, it is made writable and removed.
            const DWORD failure = GetLastError();
            const DWORD attributes = GetFileAttributesW(name.c_str());
            if (failure == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
                (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
                (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                SetFileAttributesW(name.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
                return DeleteFileW(name.c_str()) != 0 || GetLastError() == ERROR_FILE_NOT_FOUND;
            }
            SetLastError(failure);
            return false;
        });
    } catch (...) {  // out of memory: it stays, for a later run to take away
        return false;
    }
}

}  // namespace quenwick
