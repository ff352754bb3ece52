#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace quenwick {

// An exclusive hold on a name, shared by every process of the user, taken at once or not at all:
// a socket bound to an abstract name on Linux, a lock file in the user's private folder (see
// private_folder.hpp) held with flock on other POSIX systems, a named mutex of the user's session
// on Windows. Released when destroyed, or when the process ends
// however it ends. Failures other than the name being held throw std::system_error.
class NamedLock {
public:
    // The name is a path, compared exactly (on Windows in its whole long form, so that "C:/a"
    // and "\\?\C:\a" are one); a caller folds its case where the file system ignores it
    // (name_case.hpp).
    explicit NamedLock(const std::filesystem::path& name);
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
std::string lock_key(const std::filesystem::path::string_type& text);

}  // namespace quenwick
