#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "zip/zip_reader.hpp"

namespace quenwick::zip {

// The archive's bytes, read at any offset: from a file, or from a buffer that the caller keeps.
class ArchiveInput {
public:
    virtual ~ArchiveInput() = default;
    virtual std::uint64_t size() const = 0;
    // Reads exactly length bytes at offset; false when they are not all there or reading fails.
    virtual bool read(std::uint64_t offset, void* out, std::size_t length) = 0;
    // The bytes in place when the archive is in memory, else nullptr.
    virtual const unsigned char* view(std::uint64_t offset, std::size_t length) const = 0;

    // True when [offset, offset + length) lies inside the archive.
    bool holds(std::uint64_t offset, std::uint64_t length) const {
        return offset <= size() && length <= size() - offset;
    }
};

// Opens the file; throws zip::Error when it cannot be opened or measured.
std::unique_ptr<ArchiveInput> open_file_input(const std::filesystem::path& path);
// Reads through a file that the caller opened and keeps open.
std::unique_ptr<ArchiveInput> open_file_input(const OpenFile& file);
std::unique_ptr<ArchiveInput> memory_input(std::string_view bytes);

}  // namespace quenwick::zip
