/*
 * Opens the archive once and takes its status straight away, then serves bounds-checked reads at
 * any offset from that open file.
 */
#include "cleaning/archive/archive_file.hpp"

namespace quenwick {

ArchiveFile::ArchiveFile(const std::filesystem::path& path, Sharing sharing)
    : file_(NativeFile::open_to_read(path, sharing)), status_(file_.status(path)) {}

bool ArchiveFile::read_at(std::uint64_t offset, void* out, std::size_t length) const {
    // Subtracting rather than adding avoids overflow: with size 100, offset 90 and length 20, 20 >
    // 10 refuses the read.
    if (offset > size() || length > size() - offset) return false;
    return file_.read_at(offset, out, length);
}

}  // namespace quenwick
