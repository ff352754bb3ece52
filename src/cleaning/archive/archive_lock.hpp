#pragma once

#include <filesystem>
#include <optional>

#include "platform/named_lock.hpp"
#include "platform/platform_rules.hpp"

namespace quenwick {

// An exclusive hold on one archive, shared by every Quenwick process of the user, taken at once
// or not at all (see NamedLock), named after the archive's canonical path. Where the rules take
// names that differ only in case for one file, so does the lock: "Op.miz" and "OP.miz" are one
// archive there, and two processes given one spelling each must not clean it at once. Released
// when destroyed, or when the process ends however it ends. Failures throw FileFailure.
class ArchiveLock {
public:
    // archive: the archive's path, made canonical here. held() tells whether the lock was taken.
    explicit ArchiveLock(const std::filesystem::path& archive,
                         const PlatformRules& rules = PlatformRules::native());
    ArchiveLock(const ArchiveLock&) = delete;
    ArchiveLock& operator=(const ArchiveLock&) = delete;

    bool held() const { return lock_ && lock_->held(); }

private:
    std::optional<NamedLock> lock_;
};

}  // namespace quenwick
