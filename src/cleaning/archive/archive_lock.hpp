#pragma once

#include <filesystem>

namespace quenwick {

// An exclusive hold on one archive, shared by every Quenwick process of the user, taken at once
// or not at all: a lock file in the user's runtime (or temporary) folder named after the
// archive's canonical path, held with flock on Linux; a named mutex of the user's session on
// Windows. Released when destroyed, or when the process ends however it ends.
class ArchiveLock {
public:
    // canonical: the archive's canonical path. held() tells whether the lock was taken.
    explicit ArchiveLock(const std::filesystem::path& canonical);
    ~ArchiveLock();
    ArchiveLock(const ArchiveLock&) = delete;
    ArchiveLock& operator=(const ArchiveLock&) = delete;

    bool held() const { return held_; }

private:
    bool held_ = false;
#ifdef _WIN32
    void* mutex_ = nullptr;
#else
    int fd_ = -1;
    std::filesystem::path file_;
#endif
};

}  // namespace quenwick
