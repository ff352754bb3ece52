/*
 * Owns one std::FILE, opened, seeked, told and synced through the platform helpers and read,
 * written and closed through stdio.
 */
#include "zip/file_handle.hpp"

#include "platform/file_stream.hpp"

namespace quenwick::zip {

FileHandle::FileHandle(const std::filesystem::path& path, const char* mode)
    : file_(open_stream(path, mode)) {}

FileHandle::~FileHandle() {
    if (file_ != nullptr) std::fclose(file_);
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        // The file held now is closed first, and the other is emptied so its destructor closes
        // nothing.
        if (file_ != nullptr) std::fclose(file_);
        file_ = other.file_;
        other.file_ = nullptr;
    }
    return *this;
}

bool FileHandle::seek(std::uint64_t offset) { return seek_stream(file_, offset); }

bool FileHandle::seek_end() { return seek_stream_end(file_); }

bool FileHandle::tell(std::uint64_t& offset) { return tell_stream(file_, offset); }

bool FileHandle::read(void* out, std::size_t size) {
    // A zero-size request succeeds without calling stdio.
    return size == 0 || std::fread(out, 1, size, file_) == size;
}

bool FileHandle::write(const void* data, std::size_t size) {
    return size == 0 || std::fwrite(data, 1, size, file_) == size;
}

bool FileHandle::flush_to_disk() { return sync_stream(file_); }

bool FileHandle::close() {
    std::FILE* file = file_;
    // Cleared before fclose, so the destructor never closes the file again, even when fclose
    // fails.
    file_ = nullptr;
    return file == nullptr || std::fclose(file) == 0;
}

}  // namespace quenwick::zip
