#include "zip/file_handle.hpp"

#ifdef _WIN32
#include <io.h>
#else
#include <sys/types.h>
#include <unistd.h>
#endif

#include <string>

namespace quenwick::zip {

FileHandle::FileHandle(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
    const std::string narrow(mode);
    const std::wstring wide(narrow.begin(), narrow.end());
    file_ = _wfopen(path.c_str(), wide.c_str());
#else
    file_ = std::fopen(path.c_str(), mode);
#endif
}

FileHandle::~FileHandle() {
    if (file_ != nullptr) std::fclose(file_);
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        if (file_ != nullptr) std::fclose(file_);
        file_ = other.file_;
        other.file_ = nullptr;
    }
    return *this;
}

bool FileHandle::seek(std::uint64_t offset) {
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
#ifdef _WIN32
    return _fseeki64(file_, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
    return fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

bool FileHandle::seek_end() {
#ifdef _WIN32
    return _fseeki64(file_, 0, SEEK_END) == 0;
#else
    return fseeko(file_, 0, SEEK_END) == 0;
#endif
}

bool FileHandle::tell(std::uint64_t& offset) {
#ifdef _WIN32
    const __int64 position = _ftelli64(file_);
#else
    const off_t position = ftello(file_);
#endif
    if (position < 0) return false;
    offset = static_cast<std::uint64_t>(position);
    return true;
}

bool FileHandle::read(void* out, std::size_t size) {
    return size == 0 || std::fread(out, 1, size, file_) == size;
}

bool FileHandle::write(const void* data, std::size_t size) {
    return size == 0 || std::fwrite(data, 1, size, file_) == size;
}

bool FileHandle::flush_to_disk() {
    if (std::fflush(file_) != 0) return false;
#ifdef _WIN32
    return _commit(_fileno(file_)) == 0;
#else
    return ::fsync(fileno(file_)) == 0;
#endif
}

bool FileHandle::close() {
    std::FILE* file = file_;
    file_ = nullptr;
    return file == nullptr || std::fclose(file) == 0;
}

}  // namespace quenwick::zip
