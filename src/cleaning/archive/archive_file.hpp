#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/native_file.hpp"
#include "zip/zip_reader.hpp"

namespace quenwick {

// The archive, opened once for reading: the backup is copied from it and every entry is read
// through it, so that everything comes from the one file, whatever is saved at its path
// meanwhile. Its identity, times and permissions are taken when it is opened, before anything
// reads (and so touches) it. Failures throw std::system_error.
class ArchiveFile final : public zip::OpenFile {
public:
    using Sharing = NativeFile::Sharing;

    // A regular file, links followed.
    explicit ArchiveFile(const std::filesystem::path& path, Sharing sharing = Sharing::readers);
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    std::uint64_t size() const override { return status_.identity.size; }
    bool read_at(std::uint64_t offset, void* out, std::size_t length) const override;

    const FileIdentity& identity() const { return status_.identity; }
    // The open file's identity as it stands now: another size or time than identity()'s tells
    // that it was written since it was opened.
    FileIdentity identity_now() const { return file_.identity(); }
    const FileTimes& times() const { return status_.times; }
    std::filesystem::perms permissions() const { return status_.permissions; }
    // No write permission for anyone (as file managers mark a file read-only), or none for us.
    bool read_only() const { return status_.read_only; }
    // The attributes (Hidden, System) that its backup and its rebuilt self keep.
    std::uint32_t kept_attributes() const { return status_.kept_attributes; }

    void close() { file_.close_quietly(); }

private:
    NativeFile file_;
    FileStatus status_;
};

}  // namespace quenwick
