#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace quenwick::zip {

// An open std::FILE with 64-bit positions, opened through the platform's file streams so that any
// file name works on Windows too. Closed when destroyed unless close() was called.
class FileHandle {
public:
    FileHandle() = default;
    FileHandle(const std::filesystem::path& path, const char* mode);  // check is_open()
    ~FileHandle();
    FileHandle(FileHandle&& other) noexcept : file_(other.file_) { other.file_ = nullptr; }
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool is_open() const { return file_ != nullptr; }
    std::FILE* get() const { return file_; }

    bool seek(std::uint64_t offset);
    bool seek_end();
    bool tell(std::uint64_t& offset);
    // Reads exactly size bytes; false on a short read or an error.
    bool read(void* out, std::size_t size);
    bool write(const void* data, std::size_t size);
    // Hands everything written so far to the operating system and then to the disk.
    bool flush_to_disk();
    // Closes the file; false when the last writes failed.
    bool close();

private:
    std::FILE* file_ = nullptr;
};

}  // namespace quenwick::zip
