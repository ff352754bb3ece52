#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "cleaning/archive/file_failure.hpp"
#include "zip/worker_pool.hpp"

namespace quenwick {

// The working folder could not be removed ("cannot remove the working folder '...': reason").
class FolderNotRemoved : public FileFailure {
public:
    FolderNotRemoved(const std::string& message, std::string reason)
        : FileFailure(message), reason_(std::move(reason)) {}
    const std::string& reason() const { return reason_; }

private:
    std::string reason_;
};

// A new directory under a unique name in the system's folder for temporary files (which carries
// the process id, see leftover_files.hpp), open to the current user only, owned by this object and
// removed with everything in it on every way out. Failures throw FileFailure.
class WorkingDirectory {
public:
    WorkingDirectory();
    // Removes the directory quietly if remove() has not. One that stays (a file in it is held
    // open) is tried again when the next working directory of this process is made.
    ~WorkingDirectory();
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Starts removing the directory on a thread of the shared pool, once nothing in it is needed.
    void start_removal();

    // Removes the directory now, or waits for the removal started; throws FolderNotRemoved if it
    // cannot.
    void remove();

private:
    void remove_now() const;

    std::filesystem::path path_;
    bool removed_ = false;
    std::optional<zip::PooledTask> removal_;
};

// Removes a folder and everything in it, giving the owner its rights back first where they stop
// the removal; what cannot be removed stays.
void remove_tree_quietly(const std::filesystem::path& folder) noexcept;

}  // namespace quenwick
