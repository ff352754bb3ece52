#include "cleaning/archive/backup_copy.hpp"

#include <cerrno>
#include <memory>
#include <system_error>

#include "cleaning/archive/file_failure.hpp"
#include "cleaning/archive/replacement_file.hpp"
#include "zip/crc32.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quenwick {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t block_size = std::size_t{1} << 20;

// The size and CRC-32 of bytes seen in order.
struct Tally {
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    void add(const unsigned char* data, std::size_t length) {
        size += length;
        crc = zip::crc32(crc, data, length);
    }
    bool operator==(const Tally&) const = default;
};

// A failure that is not the system's: the copy is not what was read.
class NotWhole : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One file opened for writing or reading by us, closed when done; every call is checked.
class PlainFile {
public:
    PlainFile(const fs::path& path, bool writing) {
#ifdef _WIN32
        handle_ = CreateFileW(path.c_str(), writing ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ,
                              nullptr, writing ? TRUNCATE_EXISTING : OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle_ == INVALID_HANDLE_VALUE) throw std::system_error(windows_error());
#else
        fd_ = ::open(path.c_str(), (writing ? O_WRONLY | O_TRUNC : O_RDONLY) | O_CLOEXEC);
        if (fd_ < 0) throw std::system_error(errno_error());
#endif
    }
    ~PlainFile() { close(); }
    PlainFile(const PlainFile&) = delete;
    PlainFile& operator=(const PlainFile&) = delete;

    // Writes all of the bytes or throws: a short write is never taken for a whole one.
    void write_all(const unsigned char* data, std::size_t size) {
        while (size > 0) {
#ifdef _WIN32
            DWORD done = 0;
            if (!WriteFile(handle_, data, static_cast<DWORD>(size), &done, nullptr)) {
                throw std::system_error(windows_error());
            }
#else
            const ssize_t done = ::write(fd_, data, size);
            if (done < 0 && errno == EINTR) continue;
            if (done < 0) throw std::system_error(errno_error());
#endif
            if (done == 0) throw std::system_error(make_error_code(std::errc::no_space_on_device));
            data += done;
            size -= static_cast<std::size_t>(done);
        }
    }

    // Up to size bytes; 0 at the end of the file.
    std::size_t read_some(unsigned char* out, std::size_t size) {
        for (;;) {
#ifdef _WIN32
            DWORD done = 0;
            if (!ReadFile(handle_, out, static_cast<DWORD>(size), &done, nullptr)) {
                throw std::system_error(windows_error());
            }
            return done;
#else
            const ssize_t done = ::read(fd_, out, size);
            if (done < 0 && errno == EINTR) continue;
            if (done < 0) throw std::system_error(errno_error());
            return static_cast<std::size_t>(done);
#endif
        }
    }

    // The data to disk, then closed; the last writes' failures show here too.
    void sync_and_close() {
#ifdef _WIN32
        const bool synced = FlushFileBuffers(handle_) != 0;
        const std::error_code code = windows_error();
        const bool closed = CloseHandle(handle_) != 0;
        handle_ = INVALID_HANDLE_VALUE;
        if (!synced) throw std::system_error(code);
        if (!closed) throw std::system_error(windows_error());
#else
        const bool synced = ::fsync(fd_) == 0;
        const std::error_code code = errno_error();
        const bool closed = ::close(fd_) == 0;
        fd_ = -1;
        if (!synced) throw std::system_error(code);
        if (!closed) throw std::system_error(errno_error());
#endif
    }

    void close() {
#ifdef _WIN32
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
#else
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
#endif
    }

private:
#ifdef _WIN32
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
    int fd_ = -1;
#endif
};

// Copies every byte of the open archive into out; what was read.
Tally copy_bytes(const ArchiveFile& archive, PlainFile& out, unsigned char* block) {
    Tally read;
    while (read.size < archive.size()) {
        const std::size_t length = static_cast<std::size_t>(
            std::min<std::uint64_t>(block_size, archive.size() - read.size));
        if (!archive.read_at(read.size, block, length)) {
            throw NotWhole("the archive could not be read to its end");
        }
        out.write_all(block, length);
        read.add(block, length);
    }
    return read;
}

// What the copy holds, read back.
Tally tally_of(const fs::path& copy, unsigned char* block) {
    PlainFile in(copy, false);
    Tally held;
    for (std::size_t n; (n = in.read_some(block, block_size)) > 0;) held.add(block, n);
    return held;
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
    const struct timespec both[2] = {times.accessed, times.modified};
    if (::utimensat(AT_FDCWD, file.c_str(), both, 0) != 0) throw std::system_error(errno_error());
#endif
}

// Renames the copy over the backup. A read-only older backup (of a read-only archive) would stop
// the rename on Windows; it is our own file, so it is made writable for the moment.
void commit_over(ReplacementFile& copy, const fs::path& backup) {
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesW(backup.c_str());
    const bool read_only = attributes != INVALID_FILE_ATTRIBUTES &&
                           (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
                           (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    if (read_only) SetFileAttributesW(backup.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    try {
        copy.commit();
    } catch (...) {
        if (read_only) SetFileAttributesW(backup.c_str(), attributes);
        throw;
    }
#else
    (void)backup;
    copy.commit();
#endif
}

}  // namespace

fs::path backup_path(const fs::path& archive) {
    fs::path backup = archive;
    backup += ".backup";
    return backup;
}

// The copy between its two halves: written, not yet on disk or named.
struct BackupCopy::Copy {
    std::unique_ptr<unsigned char[]> block =
        std::make_unique_for_overwrite<unsigned char[]>(block_size);
    ReplacementFile file;
    PlainFile out{file.path(), true};
    Tally read;
    FileTimes times;
    fs::perms permissions = fs::perms::none;

    explicit Copy(const fs::path& backup) : file(backup) {}
};

BackupCopy::BackupCopy(const ArchiveFile& source, const fs::path& archive, const fs::path& backup)
    : what_("cannot copy " + quoted(archive) + " to " + quoted(backup)), backup_(backup) {
    try {
        copy_ = std::make_unique<Copy>(backup);
        copy_->read = copy_bytes(source, copy_->out, copy_->block.get());
        copy_->times = source.times();
        copy_->permissions = source.permissions();
    } catch (const std::system_error& e) {
        fail(what_, e.code());
    } catch (const NotWhole& e) {
        fail(what_, e.what());
    }
}

BackupCopy::~BackupCopy() = default;

void BackupCopy::finish(const std::function<void(const fs::path& copy)>& before_replacing) {
    try {
        Copy& copy = *copy_;
        copy.out.sync_and_close();
        // Proven whole before it may take the backup's name: a copy cut short by a full disk
        // or damaged on its way never replaces an older backup.
        if (tally_of(copy.file.path(), copy.block.get()) != copy.read) {
            throw NotWhole("the copy does not hold the archive's bytes");
        }
        set_times(copy.file.path(), copy.times);
        fs::permissions(copy.file.path(), copy.permissions, fs::perm_options::replace);
        if (before_replacing) before_replacing(copy.file.path());
        commit_over(copy.file, backup_);
    } catch (const std::system_error& e) {
        fail(what_, e.code());
    } catch (const NotWhole& e) {
        fail(what_, e.what());
    }
}

void make_backup(const ArchiveFile& source, const fs::path& archive, const fs::path& backup) {
    BackupCopy(source, archive, backup).finish();
}

void make_backup(const fs::path& archive, const fs::path& backup) {
    try {
        const ArchiveFile source(archive);
        make_backup(source, archive, backup);
    } catch (const std::system_error& e) {
        fail("cannot copy " + quoted(archive) + " to " + quoted(backup), e.code());
    }
}

}  // namespace quenwick
