#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace quenwick {

// A C stream on a file, for the container's buffered reading and writing: opened by the path's
// native name (so that any file name works on Windows too), with 64-bit positions. Failures leave
// errno set.
std::FILE* open_stream(const std::filesystem::path& path, const char* mode);
bool seek_stream(std::FILE* stream, std::uint64_t offset);
bool seek_stream_end(std::FILE* stream);
bool tell_stream(std::FILE* stream, std::uint64_t& offset);
// Hands what the stream wrote to the disk (the stream is flushed first).
bool sync_stream(std::FILE* stream);

}  // namespace quenwick
