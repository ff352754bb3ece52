/*
 * On POSIX, files open by the path's native name through fopen, and positions use fseeko and
 * ftello with off_t instead of long.
 */
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>

#include "platform/file_stream.hpp"

namespace quenwick {

std::FILE* open_stream(const std::filesystem::path& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

bool seek_stream(std::FILE* stream, std::uint64_t offset) {
    // Offsets above INT64_MAX are refused before the cast, which would otherwise make them
    // negative.
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
    return fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool seek_stream_end(std::FILE* stream) { return fseeko(stream, 0, SEEK_END) == 0; }

bool tell_stream(std::FILE* stream, std::uint64_t& offset) {
    const off_t position = ftello(stream);
    if (position < 0) return false;
    offset = static_cast<std::uint64_t>(position);
    return true;
}

bool sync_stream(std::FILE* stream) {
    // fflush first moves the stream's buffer to the system, and fsync then asks the system to put
    // it on the disk.
    return std::fflush(stream) == 0 && ::fsync(fileno(stream)) == 0;
}

}  // namespace quenwick
