#include "cleaning/archive/archive_file.hpp"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "cleaning/archive/file_failure.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quenwick {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
FileIdentity identity_from(const BY_HANDLE_FILE_INFORMATION& info) {
    FileIdentity identity;
    identity.device = info.dwVolumeSerialNumber;
    identity.file = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    identity.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    identity.modified =
        static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                  info.ftLastWriteTime.dwLowDateTime);
    return identity;
}
#else
FileIdentity identity_from(const struct stat& info) {
    FileIdentity identity;
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.file = static_cast<std::uint64_t>(info.st_ino);
    identity.size = static_cast<std::uint64_t>(info.st_size);
    identity.modified =
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return identity;
}
#endif

}  // namespace

FileIdentity identity_of(const fs::path& path) {
#ifdef _WIN32
    HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw std::system_error(windows_error());
    BY_HANDLE_FILE_INFORMATION info{};
    const bool got = GetFileInformationByHandle(handle, &info) != 0;
    const std::error_code code = windows_error();
    CloseHandle(handle);
    if (!got) throw std::system_error(code);
    return identity_from(info);
#else
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) throw std::system_error(errno_error());
    return identity_from(info);
#endif
}

ArchiveFile::ArchiveFile(const fs::path& path, [[maybe_unused]] Sharing sharing) {
#ifdef _WIN32
    std::error_code code;
    if (fs::is_directory(path, code)) {
        throw std::system_error(make_error_code(std::errc::is_a_directory));
    }
    // Others may read it meanwhile, and rename over it (which the cleaning notices), but not write
    // into it while it is read, unless asked.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_DELETE |
                        (sharing == Sharing::writers_too ? FILE_SHARE_WRITE : 0);
    handle_ = CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) throw std::system_error(windows_error());
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle_, &info)) {
        const std::error_code failure = windows_error();
        close();
        throw std::system_error(failure);
    }
    identity_ = identity_from(info);
    times_.accessed = info.ftLastAccessTime;
    times_.modified = info.ftLastWriteTime;
    read_only_ = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    permissions_ = fs::status(path, code).permissions();
    if (code) permissions_ = fs::perms::owner_read | fs::perms::owner_write;
#else
    // Not blocking: a FIFO in the archive's place must not hang the cleaning.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) throw std::system_error(errno_error());
    struct stat info {};
    std::error_code failure;
    if (::fstat(fd_, &info) != 0) {
        failure = errno_error();
    } else if (S_ISDIR(info.st_mode)) {
        failure = make_error_code(std::errc::is_a_directory);
    } else if (!S_ISREG(info.st_mode)) {
        failure = make_error_code(std::errc::invalid_argument);
    }
    if (failure) {
        close();
        throw std::system_error(failure);
    }
    identity_ = identity_from(info);
    times_.accessed = info.st_atim;
    times_.modified = info.st_mtim;
    permissions_ = static_cast<fs::perms>(info.st_mode & 07777);
    // Root may write anything: a file without any write bit is read-only all the same.
    read_only_ = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
                 (::access(path.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS));
#endif
}

ArchiveFile::~ArchiveFile() { close(); }

bool ArchiveFile::read_at(std::uint64_t offset, void* out, std::size_t length) const {
    if (offset > identity_.size || length > identity_.size - offset) return false;
    auto* bytes = static_cast<unsigned char*>(out);
    // Large reads go in parts: a single call may not take them whole.
    constexpr std::size_t largest_call = std::size_t{1} << 30;
    while (length > 0) {
        const std::size_t part = std::min(length, largest_call);
#ifdef _WIN32
        if (handle_ == INVALID_HANDLE_VALUE) return false;
        OVERLAPPED position{};
        position.Offset = static_cast<DWORD>(offset);
        position.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        if (!ReadFile(handle_, bytes, static_cast<DWORD>(part), &got, &position) || got == 0) {
            return false;
        }
#else
        if (fd_ < 0) return false;
        const ssize_t got = ::pread(fd_, bytes, part, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
#endif
        bytes += got;
        offset += static_cast<std::uint64_t>(got);
        length -= static_cast<std::size_t>(got);
    }
    return true;
}

void ArchiveFile::close() {
#ifdef _WIN32
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
#else
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
#endif
}

}  // namespace quenwick
