#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quenwick {

// An exclusive hold on a name, shared by every process of the user, taken at once or not at all:
// a socket bound to an abstract name on Linux, a lock file in the user's runtime folder (see
// user_files.hpp) held with flock on other POSIX systems, a named mutex of the user's session
// on Windows. Released when destroyed, or when the process ends however it ends. Failures other
// than the name being held throw std::system_error.
class NamedLock {
public:
    // Any text, compared exactly: the same text is the same lock in every process and build.
    explicit NamedLock(std::string_view name);
    ~NamedLock();
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

    bool held() const { return held_; }

private:
    bool held_ = false;
    std::intptr_t native_ = -1;  // the lock file's descriptor, or the mutex's HANDLE
    std::filesystem::path file_;
};

// The name a lock on text goes by: the same in every process and every build.
std::string lock_key(std::string_view text);

// Removes the lock files that no process holds: those of processes that ended without letting
// go (killed, or stopped by a second interrupt). Each is removed only while this process holds
// it, so a lock that another process is taking meanwhile is never lost. Nothing to do on Windows,
// where a lock ends with its process. Never throws.
void remove_unheld_lock_files() noexcept;

}  // namespace quenwick
