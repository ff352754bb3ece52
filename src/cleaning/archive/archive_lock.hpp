#pragma once

#include <filesystem>
#include <optional>

#include "platform/file_pin.hpp"
#include "platform/named_lock.hpp"
#include "platform/native_file.hpp"
#include "platform/platform_rules.hpp"

namespace quenwick {

// An exclusive hold on one archive, shared by every Quenwick process of the user, taken at once
// or not at all (see NamedLock). Released when destroyed, or when the process ends however it
// ends. Failures throw FileFailure.
//
// It follows files, not spellings, and is two holds:
// - the place: the identity of the archive's folder (device and inode, or volume and file index
//   on Windows) and the archive's name in it, without case where the rules take names that
//   differ only in case for one file;
// - the file: the identity of the file found there, when there is one.
// Every path to the archive meets both, whatever its spelling, drive letter or links. Why both:
// a cleaning and a restore end by renaming a new file over the archive, and a program saving
// the archive may rename its own file there at any moment; from then on the place names a file
// whose lock no one holds. The place's hold keeps a second process off the name until the first
// has let go, however often the file there changes, and so off the backup and the first original
// named after it; the file's hold keeps it off the same file under another name (a hard link),
// which has another place. An archive that does not exist yet (a restore's) has only its place.
class ArchiveLock {
public:
    // archive: the archive's path; held() tells whether the lock was taken.
    explicit ArchiveLock(const std::filesystem::path& archive,
                         const PlatformRules& rules = PlatformRules::native());
    ArchiveLock(const ArchiveLock&) = delete;
    ArchiveLock& operator=(const ArchiveLock&) = delete;

    bool held() const { return held_; }

    // The file held (device and file number; empty when there was none): a cleaning works only
    // on the file it holds.
    const std::optional<FileIdentity>& file() const { return file_identity_; }

private:
    // What the holds go by, kept until they are let go: a number freed meanwhile could be
    // another file's, which would then be taken for this one.
    std::optional<FilePin> folder_pin_;
    std::optional<FilePin> file_pin_;
    std::optional<NamedLock> place_;
    std::optional<NamedLock> file_;
    std::optional<FileIdentity> file_identity_;
    bool held_ = false;
};

// Whether two identities are of one file, whatever became of its size and times.
bool same_file(const FileIdentity& a, const FileIdentity& b);

}  // namespace quenwick
