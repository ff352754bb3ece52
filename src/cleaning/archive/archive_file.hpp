#pragma once

#include <cstdint>
#include <filesystem>

#include "zip/zip_reader.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

namespace quenwick {

// Which file a path names and how it stood: another file put in its place (saved by rename) has
// another device or file number, and a file written in place has another size or time.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // in the system's own units
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file that path names now (links followed). Throws std::system_error.
FileIdentity identity_of(const std::filesystem::path& path);

// A file's access and modification times as the system keeps them.
struct FileTimes {
#ifdef _WIN32
    FILETIME accessed{};
    FILETIME modified{};
#else
    struct timespec accessed {};
    struct timespec modified {};
#endif
};

// The archive, opened once for reading: the backup is copied from it and every entry is read
// through it, so that everything comes from the one file, whatever is saved at its path
// meanwhile. Its identity, times and permissions are taken when it is opened, before anything
// reads (and so touches) it. Failures throw std::system_error.
class ArchiveFile final : public zip::OpenFile {
public:
    // Whether others may write into the file while it is open: on Windows, opening decides it.
    enum class Sharing { readers, writers_too };

    // A regular file, links followed.
    explicit ArchiveFile(const std::filesystem::path& path, Sharing sharing = Sharing::readers);
    ~ArchiveFile() override;
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    std::uint64_t size() const override { return identity_.size; }
    bool read_at(std::uint64_t offset, void* out, std::size_t length) const override;

    const FileIdentity& identity() const { return identity_; }
    const FileTimes& times() const { return times_; }
    std::filesystem::perms permissions() const { return permissions_; }
    // No write permission for anyone (as file managers mark a file read-only), or none for us.
    bool read_only() const { return read_only_; }

    void close();

private:
#ifdef _WIN32
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
    int fd_ = -1;
#endif
    FileIdentity identity_;
    FileTimes times_;
    std::filesystem::perms permissions_ = std::filesystem::perms::none;
    bool read_only_ = false;
};

}  // namespace quenwick
