/*
 * Copies an archive to its backup path, keeping the archive's permission bits and its access and
 * modification times on the copy. make_backup checks that the path names a regular file, reads the
 * times through times_of, writes the copy through a ReplacementFile, and then sets permissions and
 * times on it before commit. Any std::system_error on the way becomes one fail() message that
 * names both paths.
 */
#include "cleaning/backup_copy.hpp"

#include <system_error>

#include "cleaning/file_failure.hpp"
#include "cleaning/replacement_file.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace quenwick {

namespace fs = std::filesystem;

namespace {

// The archive's access and modification times, taken before the copy reads (and so touches) it.
struct FileTimes {
#ifdef _WIN32
    FILETIME accessed{};
    FILETIME modified{};
#else
    struct timespec accessed {};
    struct timespec modified {};
#endif
};

FileTimes times_of(const fs::path& file) {
    FileTimes times;
#ifdef _WIN32
    HANDLE handle = CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw std::system_error(windows_error());
    const bool got = GetFileTime(handle, nullptr, &times.accessed, &times.modified) != 0;
    // The error code is taken before CloseHandle, which could otherwise replace the thread's last
    // error.
    const std::error_code code = windows_error();
    CloseHandle(handle);
    if (!got) throw std::system_error(code);
#else
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) throw std::system_error(errno_error());
    // st_atim and st_mtim keep nanoseconds, which set_times writes back through utimensat.
    times.accessed = info.st_atim;
    times.modified = info.st_mtim;
#endif
    return times;
}

void set_times(const fs::path& file, const FileTimes& times) {
#ifdef _WIN32
    HANDLE handle = CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw std::system_error(windows_error());
    const bool set = SetFileTime(handle, nullptr, &times.accessed, &times.modified) != 0;
    const std::error_code code = windows_error();
    CloseHandle(handle);
    if (!set) throw std::system_error(code);
#else
    // utimensat takes the access time first and the modification time second; flag 0 follows a
    // symbolic link to its target.
    const struct timespec both[2] = {times.accessed, times.modified};
    if (::utimensat(AT_FDCWD, file.c_str(), both, 0) != 0) throw std::system_error(errno_error());
#endif
}

}  // namespace

fs::path backup_path(const fs::path& archive) {
    fs::path backup = archive;
    backup += ".backup";
    return backup;
}

void make_backup(const fs::path& archive, const fs::path& backup) {
    try {
        // fs::status follows symbolic links. A directory, a missing path and any other non-regular
        // file each get their own error code for the message.
        const fs::file_status status = fs::status(archive);
        if (fs::is_directory(status))
            throw std::system_error(make_error_code(std::errc::is_a_directory));
        if (!fs::exists(status)) {
            throw std::system_error(make_error_code(std::errc::no_such_file_or_directory));
        }
        if (!fs::is_regular_file(status)) {
            throw std::system_error(make_error_code(std::errc::invalid_argument));
        }
        const FileTimes times = times_of(archive);

        ReplacementFile copy(backup);
#ifdef _WIN32
        // MinGW's copy_file refuses to overwrite the reserved name; CopyFileW replaces it.
        if (!CopyFileW(archive.c_str(), copy.path().c_str(), FALSE)) {
            throw std::system_error(windows_error());
        }
        // It carries a read-only attribute along, which would stop the flush; the permissions
        // are set again below.
        SetFileAttributesW(copy.path().c_str(), FILE_ATTRIBUTE_NORMAL);
#else
        fs::copy_file(archive, copy.path(), fs::copy_options::overwrite_existing);
#endif
        copy.flush();
        fs::permissions(copy.path(), status.permissions(), fs::perm_options::replace);
        // Times are set after the data and permissions, since a later write would move the
        // modification time again.
        set_times(copy.path(), times);
        // commit() is reached only when every step above has succeeded; a throw skips it.
        copy.commit();
    } catch (const std::system_error& e) {
        // fs::copy_file reports through std::filesystem::filesystem_error, which derives from
        // std::system_error and so is caught here too.
        fail("cannot copy " + quoted(archive) + " to " + quoted(backup), e.code());
    }
}

}  // namespace quenwick
