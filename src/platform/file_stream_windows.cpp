/*
 * On Windows, files open by their wide Win32 name through _wfopen, with the open repeated through
 * retry_while_held. Positions use the 64-bit _fseeki64 and _ftelli64.
 */
#include <io.h>

#include <cstdint>
#include <string>

#include "platform/file_stream.hpp"
#include "platform/held_files.hpp"
#include "platform/windows_names.hpp"

namespace quenwick {

std::FILE* open_stream(const std::filesystem::path& path, const char* mode) {
    const std::string narrow(mode);
    // The mode is widened one char at a time, which works because modes such as "rb" or "w+b" are
    // ASCII.
    const std::wstring wide(narrow.begin(), narrow.end());
    const std::wstring name = win32_name(path);
    std::FILE* stream = nullptr;
    // A new file of ours may be held for a moment by a scanner that looks at it.
    retry_while_held([&] { return (stream = _wfopen(name.c_str(), wide.c_str())) != nullptr; });
    return stream;
}

bool seek_stream(std::FILE* stream, std::uint64_t offset) {
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
    return _fseeki64(stream, static_cast<__int64>(offset), SEEK_SET) == 0;
}

bool seek_stream_end(std::FILE* stream) { return _fseeki64(stream, 0, SEEK_END) == 0; }

bool tell_stream(std::FILE* stream, std::uint64_t& offset) {
    const __int64 position = _ftelli64(stream);
    if (position < 0) return false;
    offset = static_cast<std::uint64_t>(position);
    return true;
}

bool sync_stream(std::FILE* stream) {
    // After fflush empties the stream's buffer, _commit asks the C runtime to put the descriptor's
    // data on the disk.
    return std::fflush(stream) == 0 && _commit(_fileno(stream)) == 0;
}

}  // namespace quenwick
