/*
 * Carries out NativeFile and the free file calls on POSIX descriptors. Failures throw
 * std::system_error built by last_system_error. read_at, read_some and write_all go again when a
 * signal cuts a call short (EINTR). Identities come from fstat or stat, with the modification time
 * flattened to nanoseconds so two looks can be compared. Times kept for set_times stay as seconds
 * and nanoseconds.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/native_file.hpp"
#include "platform/system_error.hpp"

namespace quenwick {

namespace fs = std::filesystem;

namespace {

// Compared only for equality: a time past 2262 (or before 1677) wraps rather than overflows.
std::int64_t nanoseconds(const struct timespec& time) {
    // Example: 1 s and 5 ns give 1000000005. The sum is done unsigned, where wrapping is defined,
    // then cast back.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(time.tv_sec) * 1000000000u +
                                     static_cast<std::uint64_t>(time.tv_nsec));
}

FileTime file_time(const struct timespec& time) {
    // Seconds and nanoseconds stay apart, unlike nanoseconds(), so set_times can give them back
    // exactly.
    return {static_cast<std::int64_t>(time.tv_sec), static_cast<std::int64_t>(time.tv_nsec)};
}

struct timespec timespec_of(const FileTime& time) {
    struct timespec native {};
    native.tv_sec = static_cast<time_t>(time.whole);
    native.tv_nsec = static_cast<long>(time.part);
    return native;
}

FileIdentity identity_from(const struct stat& info) {
    FileIdentity identity;
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.file = static_cast<std::uint64_t>(info.st_ino);
    identity.size = static_cast<std::uint64_t>(info.st_size);
    identity.modified = nanoseconds(info.st_mtim);
    return identity;
}

[[noreturn]] void throw_last_error() { throw std::system_error(last_system_error()); }

}  // namespace

NativeFile NativeFile::open_to_read(const fs::path& path, Sharing) {
    // Not blocking: a FIFO in the file's place must not hang the caller.
    NativeFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.is_open()) throw_last_error();
    struct stat info {};
    if (::fstat(static_cast<int>(file.native_), &info) != 0) throw_last_error();
    // The type is checked on the open descriptor, which is the file actually opened; open with
    // O_RDONLY succeeds on a directory or a FIFO alike.
    if (S_ISDIR(info.st_mode)) throw std::system_error(make_error_code(std::errc::is_a_directory));
    // Anything else but a regular file, such as a device or a FIFO, is refused as
    // invalid_argument.
    if (!S_ISREG(info.st_mode)) {
        throw std::system_error(make_error_code(std::errc::invalid_argument));
    }
    return file;
}

NativeFile NativeFile::open_to_write(const fs::path& path) {
    NativeFile file(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (!file.is_open()) throw_last_error();
    return file;
}

NativeFile NativeFile::open_to_write_in_place(const fs::path& path) {
    NativeFile file(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    if (!file.is_open()) throw_last_error();
    return file;
}

NativeFile NativeFile::create_to_write(const fs::path& path) {
    NativeFile file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file.is_open()) throw_last_error();
    return file;
}

std::optional<NativeFile> NativeFile::create_exclusively(const fs::path& path) {
    // O_EXCL with O_CREAT fails when the name exists, even as a link, so no other file is taken
    // over; 0600 leaves the file to its owner alone.
    NativeFile file(::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600));
    if (file.is_open()) return file;
    // errno is still open's own here, since nothing between calls the system.
    if (errno == EEXIST) return std::nullopt;
    throw_last_error();
}

bool NativeFile::read_at(std::uint64_t offset, void* out, std::size_t length) const noexcept {
    if (!is_open()) return false;
    auto* bytes = static_cast<unsigned char*>(out);
    // A single call may not take a large read whole.
    constexpr std::size_t largest_call = std::size_t{1} << 30;
    while (length > 0) {
        const std::size_t part = std::min(length, largest_call);
        const ssize_t got =
            ::pread(static_cast<int>(native_), bytes, part, static_cast<off_t>(offset));
        // A signal is retried; a read of 0 is the end of the file, so the whole length could not
        // be had.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        bytes += got;
        offset += static_cast<std::uint64_t>(got);
        length -= static_cast<std::size_t>(got);
    }
    return true;
}

std::size_t NativeFile::read_some(void* out, std::size_t size) {
    for (;;) {
        const ssize_t done = ::read(static_cast<int>(native_), out, size);
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) throw_last_error();
        return static_cast<std::size_t>(done);
    }
}

void NativeFile::seek(std::uint64_t offset) {
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) {
        throw std::system_error(make_error_code(std::errc::invalid_argument));
    }
    if (::lseek(static_cast<int>(native_), static_cast<off_t>(offset), SEEK_SET) < 0) {
        throw_last_error();
    }
}

void NativeFile::write_all(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t done = ::write(static_cast<int>(native_), bytes, size);
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) throw_last_error();
        // A write that takes nothing without an error would loop forever, so it is taken as a full
        // disk.
        if (done == 0) throw std::system_error(make_error_code(std::errc::no_space_on_device));
        bytes += done;
        size -= static_cast<std::size_t>(done);
    }
}

void NativeFile::sync() {
    if (::fsync(static_cast<int>(native_)) != 0) throw_last_error();
}

void NativeFile::close() {
    const int fd = static_cast<int>(native_);
    // Marked closed first, so even when close fails and throws, the destructor does not close the
    // number again; by then it may belong to another file.
    native_ = closed;
    if (::close(fd) != 0) throw_last_error();
}

void NativeFile::close_quietly() noexcept {
    if (is_open()) ::close(static_cast<int>(native_));
    native_ = closed;
}

FileStatus NativeFile::status(const fs::path& path) const {
    struct stat info {};
    if (::fstat(static_cast<int>(native_), &info) != 0) throw_last_error();
    FileStatus status;
    status.identity = identity_from(info);
    status.times = {file_time(info.st_atim), file_time(info.st_mtim)};
    status.permissions = static_cast<fs::perms>(info.st_mode & 07777);
    // Root may write anything: a file without any write bit is read-only all the same.
    status.read_only = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
                       (::access(path.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS));
    return status;
}

FileIdentity NativeFile::identity() const {
    struct stat info {};
    if (::fstat(static_cast<int>(native_), &info) != 0) throw_last_error();
    return identity_from(info);
}

FileIdentity identity_of(const fs::path& path) {
    struct stat info {};
    // stat follows links, so a link's identity is its target's.
    if (::stat(path.c_str(), &info) != 0) throw_last_error();
    return identity_from(info);
}

void set_times(const fs::path& path, const FileTimes& times) {
    const struct timespec both[2] = {timespec_of(times.accessed), timespec_of(times.modified)};
    // Flags 0 follow a final link, so the target's times change, not the link's.
    if (::utimensat(AT_FDCWD, path.c_str(), both, 0) != 0) throw_last_error();
}

void set_kept_attributes(const fs::path&, std::uint32_t) {}

void sync_file(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw_last_error();
    // The error is kept before close, which may set errno itself.
    const bool synced = ::fsync(fd) == 0;
    const std::error_code code = last_system_error();
    ::close(fd);
    if (!synced) throw std::system_error(code);
}

namespace {

// The process's umask, read without changing it where the system tells it (Linux 4.7 on): setting
// it to read it would race with files that other threads create meanwhile.
mode_t current_umask() {
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        std::string status;
        char block[4096];
        for (ssize_t got; (got = ::read(fd, block, sizeof block)) > 0;)
            status.append(block, static_cast<std::size_t>(got));
        ::close(fd);
        const std::size_t at = status.find("\nUmask:");
        if (at != std::string::npos) {
            // 7 skips the newline and "Umask:"; strtoul passes over the tab and reads octal, so
            // "\t0022" gives 022.
            return static_cast<mode_t>(std::strtoul(status.c_str() + at + 7, nullptr, 8) & 0777);
        }
    }
    // Where the file cannot be read or has no Umask line, the mask is read by setting it and
    // putting it back at once.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

}  // namespace

std::uint32_t new_entry_mode(std::string_view) {
    // Looked up once, at the first call, and kept.
    static const mode_t mask = current_umask();
    // Example: umask 022 gives 0644, so the mode is 0100644.
    return static_cast<std::uint32_t>(S_IFREG | (0666 & ~mask));
}

}  // namespace quenwick
