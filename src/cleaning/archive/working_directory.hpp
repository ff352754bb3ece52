#pragma once

#include <filesystem>
#include <optional>

#include "zip/worker_pool.hpp"

namespace quenwick {

// A new directory under a unique name in the system's folder for temporary files (which carries
// the process id, see leftover_files.hpp), open to the current user only, owned by this object and
// removed with everything in it on every way out. Failures throw FileFailure.
class WorkingDirectory {
public:
    WorkingDirectory();
    ~WorkingDirectory();  // removes the directory quietly if remove() has not
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Starts removing the directory on a thread of the shared pool, once nothing in it is needed.
    void start_removal();

    // Removes the directory now, or waits for the removal started; throws FileFailure if it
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
