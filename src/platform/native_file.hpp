#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string_view>

namespace quenwick {

// Which file it is, whatever path, spelling or link leads to it: its device and its number there.
struct FileKey {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    auto operator<=>(const FileKey&) const = default;
};

// Which file a path names and how it stood: another file put in its place (saved by rename) has
// another device or file number, and a file written in place has another size or time.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // in the system's own units
    bool operator==(const FileIdentity&) const = default;
    FileKey key() const { return {device, file}; }
};

// One of a file's times as the system keeps it, to be given back to another file unchanged:
// seconds and nanoseconds on POSIX, 100 ns units since 1601 (and no part) on Windows.
struct FileTime {
    std::int64_t whole = 0;
    std::int64_t part = 0;
};

// A file's access and modification times.
struct FileTimes {
    FileTime accessed;
    FileTime modified;
};

// What an open file was when it was looked at.
struct FileStatus {
    FileIdentity identity;
    FileTimes times;
    std::filesystem::perms permissions = std::filesystem::perms::none;
    // No write permission for anyone (as file managers mark a file read-only), or none for us.
    bool read_only = false;
    // Windows' Hidden and System attributes, which a copy or replacement keeps; none elsewhere.
    std::uint32_t kept_attributes = 0;
};

// One file of the system's own, opened by its native (wide on Windows) name, closed when
// destroyed. Failures throw std::system_error with the system's error.
class NativeFile {
public:
    // Whether others may write into the file while it is open: on Windows, opening decides it.
    // Others may always read it, and rename over it.
    enum class Sharing { readers, writers_too };

    // A regular file, links followed; never waits (a FIFO in its place is refused, not read).
    static NativeFile open_to_read(const std::filesystem::path& path,
                                   Sharing sharing = Sharing::readers);
    // An existing file, emptied, for writing; others may read it meanwhile.
    static NativeFile open_to_write(const std::filesystem::path& path);
    // The same, its bytes kept, written from its start.
    static NativeFile open_to_write_in_place(const std::filesystem::path& path);
    // A file for writing, made (read and write for all, less the process's umask) or emptied;
    // others may read and write it meanwhile.
    static NativeFile create_to_write(const std::filesystem::path& path);
    // A new file, only ours; nothing when the name is taken.
    static std::optional<NativeFile> create_exclusively(const std::filesystem::path& path);

    NativeFile() = default;
    ~NativeFile() { close_quietly(); }
    NativeFile(NativeFile&& other) noexcept : native_(other.native_) { other.native_ = closed; }
    NativeFile& operator=(NativeFile&& other) noexcept;
    NativeFile(const NativeFile&) = delete;
    NativeFile& operator=(const NativeFile&) = delete;

    bool is_open() const { return native_ != closed; }

    // Exactly length bytes from offset, in parts as large reads need; false on an error or at
    // the end of the file. Never moves a position that read_some uses.
    bool read_at(std::uint64_t offset, void* out, std::size_t length) const noexcept;
    // Up to size bytes from the file's position; 0 at the end of the file.
    std::size_t read_some(void* out, std::size_t size);
    // size bytes from the file's position, fewer only where the file ends.
    std::size_t read_fully(void* out, std::size_t size);
    // Moves the position that read_some, read_fully and write_all start from.
    void seek(std::uint64_t offset);
    // Writes all of the bytes or throws: a short write is never taken for a whole one.
    void write_all(const void* data, std::size_t size);
    // The data to the disk.
    void sync();
    // Closes the file; the last writes' failures show here too.
    void close();
    void close_quietly() noexcept;

    // The file's identity, times, permissions and attributes; path (the one it was opened by)
    // answers what the open file cannot say of itself.
    FileStatus status(const std::filesystem::path& path) const;
    // The open file's identity as it stands now.
    FileIdentity identity() const;

private:
    static constexpr std::intptr_t closed = -1;
    explicit NativeFile(std::intptr_t native) : native_(native) {}

    std::intptr_t native_ = closed;  // a descriptor on POSIX, a HANDLE on Windows
};

// The identity of the file or folder that path names now (links followed).
FileIdentity identity_of(const std::filesystem::path& path);

// The key of the file a path names, links followed, so that a hard link, a symbolic link and
// another spelling of the name all tell the same file; none when it cannot be looked at.
std::optional<FileKey> key_of(const std::filesystem::path& path) noexcept;

// Gives the file another file's times.
void set_times(const std::filesystem::path& path, const FileTimes& times);

// Gives the file the Hidden and System attributes of another (see path_status.hpp); nothing
// elsewhere.
void set_kept_attributes(const std::filesystem::path& path, std::uint32_t kept_attributes);

// Sends the file's data to the disk, opening it for the moment.
void sync_file(const std::filesystem::path& path);

// The mode bits (type and permissions) that an archive entry of that name records: those a regular
// file made now under the name would have, 0666 under the process's umask on POSIX, and on Windows
// what the C runtime's stat gives such a file (read and write for all, run for a program's name).
std::uint32_t new_entry_mode(std::string_view name);

}  // namespace quenwick
