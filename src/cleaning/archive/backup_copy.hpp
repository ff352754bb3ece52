#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "cleaning/archive/archive_file.hpp"

namespace quenwick {

// The longest file name that the usual file systems take: 255 bytes on POSIX, 255 UTF-16 units
// on Windows (the units of a native name on each).
inline constexpr std::size_t file_name_limit = 255;

// The path of an archive's backup: its own path with ".backup" appended.
std::filesystem::path backup_path(const std::filesystem::path& archive);

// Replaces the backup with a byte copy of the open archive that carries its modification and
// access times and permission bits. Every write is checked, the copy is sent to disk and read
// back, and only when it holds exactly the bytes read (size and CRC-32) does it take the
// backup's name, so an older backup survives a full disk or a crash. archive is the path for
// messages. Throws FileFailure ("cannot copy 'a.miz' to 'a.miz.backup': the disk is full").
void make_backup(const ArchiveFile& source, const std::filesystem::path& archive,
                 const std::filesystem::path& backup);

// The archive changed while it was being read: another program wrote it in place. A copy made
// meanwhile holds neither its old bytes nor its new ones.
class ChangedWhileRead : public std::runtime_error {
public:
    explicit ChangedWhileRead(const std::filesystem::path& file);
};

// make_backup in two halves, so that the second can run while the archive is read: the
// constructor writes the archive's bytes to a new file beside the backup; finish() sends it to
// disk, proves it and gives it the backup's name, as make_backup does. A copy never finished is
// removed. The constructor throws ChangedWhileRead when the open archive is not as it was when
// opened once its bytes are copied (its identity, size or time differ, or not all of its bytes
// could be read), and FileFailure. finish() throws FileFailure. before_replacing, if given, is
// called with the copy's path once it is proven, just before it takes the backup's name.
// block_read, if given, is called after each block of the archive is copied, with the bytes
// copied so far. kept, if given, holds every byte of the archive once the constructor returns:
// the one read of the archive serves its backup and its cleaning.
class BackupCopy {
public:
    BackupCopy(const ArchiveFile& source, const std::filesystem::path& archive,
               const std::filesystem::path& backup,
               const std::function<void(std::uint64_t copied)>& block_read = {},
               std::string* kept = nullptr);
    ~BackupCopy();
    BackupCopy(const BackupCopy&) = delete;
    BackupCopy& operator=(const BackupCopy&) = delete;

    void finish(
        const std::function<void(const std::filesystem::path& copy)>& before_replacing = {});

private:
    struct Copy;
    std::string what_;
    std::filesystem::path backup_;
    std::unique_ptr<Copy> copy_;
};

// The same, opening the archive at its path.
void make_backup(const std::filesystem::path& archive, const std::filesystem::path& backup);

// The restore is the backup in the other direction.

// What a backup's name adds to its archive's. The same functions serve for the first original,
// with its suffix (first_original.hpp).
inline constexpr std::string_view backup_suffix = ".backup";

// True when the name ends in ".miz.backup" (".miz" and the suffix), in any case.
bool has_miz_backup_extension(std::string_view utf8_name, std::string_view suffix = backup_suffix);

// The archive a backup belongs to: its path without the final ".backup" (in any case).
std::filesystem::path archive_of_backup(const std::filesystem::path& backup,
                                        std::string_view suffix = backup_suffix);

// Puts "X.miz.backup" back as "X.miz": the backup's bytes go to a temporary file beside the
// archive, are forced to disk, take the backup's times and permission bits, and replace the
// archive in one rename, so the archive is at every moment either the old one or the restored
// one. The backup stays. A symbolic link in the archive's place keeps pointing where it did and
// its target is restored. Returns "Restored from X.miz.backup" or an "Error: " text that names
// what failed on which file. Never throws. With another suffix, the same from that copy
// ("Restored from X.miz.original").
std::string restore_backup(const std::filesystem::path& backup_path,
                           std::string_view suffix = backup_suffix);

}  // namespace quenwick
