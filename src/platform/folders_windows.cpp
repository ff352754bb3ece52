/*
 * Lists, creates and removes folders through the Win32 calls, always on the long-form names that
 * win32_long_name gives. create_folders trims trailing separators and hands the name to create,
 * which climbs to the first parent that exists and then makes each folder on the way back down.
 * remove_tree reads the root's attributes and passes it to remove_entry; that function and
 * remove_folder call each other through list_folder, removing what they can and keeping only the
 * first error. list_folder gives a link false for both of its flags, so removal never descends
 * into what a link points at.
 */
#include <windows.h>

#include "platform/folders.hpp"
#include "platform/system_error.hpp"
#include "platform/windows_names.hpp"

namespace quenwick {

namespace fs = std::filesystem;

namespace {

// False also when the attributes cannot be read at all, as for a missing name.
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

// CreateDirectoryW fails with ERROR_PATH_NOT_FOUND when the parent is missing. For "\\?\C:\a\b"
// without "\\?\C:\a", the parent is made first and b is then tried once more; depth caps the climb
// at 4096 levels.
void create(const std::wstring& name, std::error_code& error, int depth) {
    if (CreateDirectoryW(name.c_str(), nullptr)) return;
    DWORD failure = GetLastError();
    if (failure == ERROR_PATH_NOT_FOUND && depth < 4096) {
        const std::wstring parent = parent_of(name);
        if (!parent.empty()) {
            create(parent, error, depth + 1);
            // A parent that could not be made keeps its own error, and the child is not tried.
            if (error) return;
            if (CreateDirectoryW(name.c_str(), nullptr)) return;
            failure = GetLastError();
        }
    }
    // Made meanwhile by another, or there all along; a file of that name is a failure.
    if (is_folder(name)) return;
    error = std::error_code(static_cast<int>(failure), std::system_category());
}

// Declared ahead because remove_folder and remove_entry call each other.
void remove_entry(const FolderEntry& entry, std::error_code& error);

void remove_folder(const fs::path& folder, std::error_code& error) {
    // A listing failure is kept apart: whatever could be listed is still removed, and the failure
    // is reported only if the folder then stays.
    std::error_code listed;
    for (const FolderEntry& entry : list_folder(folder, listed)) remove_entry(entry, error);
    const std::wstring name = win32_long_name(folder);
    // Clears a read-only mark, which could otherwise stop the removal.
    SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL);
    // A folder that is already gone counts as removed. An earlier error is never overwritten.
    if (!RemoveDirectoryW(name.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND &&
        GetLastError() != ERROR_PATH_NOT_FOUND && !error) {
        // A failed listing is the likelier reason the folder is not empty, so it is reported
        // first.
        error = listed ? listed : last_system_error();
    }
}

void remove_entry(const FolderEntry& entry, std::error_code& error) {
    if (entry.folder) {
        remove_folder(entry.path, error);
        return;
    }
    // A link to a folder is removed as the folder it is; its target stays.
    const std::wstring name = win32_long_name(entry.path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        SetFileAttributesW(name.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    }
    // A link to a folder carries the directory attribute, and RemoveDirectoryW removes the link
    // itself. Files, file links and entries whose attributes cannot be read go to DeleteFileW.
    const bool removed =
        (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            ? RemoveDirectoryW(name.c_str()) != 0
            : DeleteFileW(name.c_str()) != 0;
    if (!removed && GetLastError() != ERROR_FILE_NOT_FOUND && !error) error = last_system_error();
}

}  // namespace

// Always clears error first. An empty path fails as no_such_file_or_directory with no entries.
std::vector<FolderEntry> list_folder(const fs::path& folder, std::error_code& error) {
    std::vector<FolderEntry> entries;
    error.clear();
    if (folder.empty()) {
        error = make_error_code(std::errc::no_such_file_or_directory);
        return entries;
    }
    // "*" matches every entry. FindExInfoBasic leaves the short names unfilled.
    const std::wstring pattern = win32_long_name(folder / L"*");
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        error = last_system_error();
        return entries;
    }
    do {
        const std::wstring name = found.cFileName;
        // In a do-while, continue still goes through FindNextFileW.
        if (name == L"." || name == L"..") continue;
        const bool link = is_windows_link(found.dwFileAttributes, found.dwReserved0);
        const bool directory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entries.push_back({folder / name, directory && !link, !directory && !link});
    } while (FindNextFileW(search, &found));
    // A complete listing ends with ERROR_NO_MORE_FILES. Any other failure returns the entries
    // gathered so far, together with the error.
    if (GetLastError() != ERROR_NO_MORE_FILES) error = last_system_error();
    FindClose(search);
    return entries;
}

// A path that does not exist is no error. A reparse point is passed as no folder, so what it
// points at is kept.
void remove_tree(const fs::path& folder, std::error_code& error) {
    error.clear();
    if (folder.empty()) return;
    const DWORD attributes = GetFileAttributesW(win32_long_name(folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD failure = GetLastError();
        if (failure == ERROR_FILE_NOT_FOUND || failure == ERROR_PATH_NOT_FOUND) return;
        error = last_system_error();
        return;
    }
    remove_entry({folder,
                  (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0,
                  false},
                 error);
}

void create_folders(const std::filesystem::path& folder, std::error_code& error) {
    error.clear();
    if (folder.empty()) return;
    std::wstring name = win32_long_name(folder);
    while (name.size() > 4 && (name.back() == L'\\' || name.back() == L'/')) name.pop_back();
    if (is_folder(name)) return;
    create(name, error, 0);
}

// Windows writes renames through.
void sync_folder(const fs::path&) noexcept {}

}  // namespace quenwick
