#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "cleaning/archive/file_failure.hpp"
#include "workers/worker_pool.hpp"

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
// the process id, see working_folder_prefix), open to the current user only, owned by this object
// and removed with everything in it on every way out. Failures throw FileFailure.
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
    std::optional<PooledTask> removal_;
};

// Removes a folder and everything in it, giving the owner its rights back first where they stop
// the removal; what cannot be removed stays.
void remove_tree_quietly(const std::filesystem::path& folder) noexcept;

// The names of the files and folders that a cleaning makes for a while carry the id of the
// process that made them, so that what a killed process left can be told from what a live one
// is using.

// A name in target's folder for a new file that is to replace target: target's own name, cut
// short where needed so that the whole stays within the file system's name limit, then
// ".quenwick-<process id>-<unique>". It never ends in ".miz".
std::filesystem::path temporary_name_beside(const std::filesystem::path& target,
                                            const std::string& unique);

// "quenwick-<process id>-": the start of a working folder's name.
std::string working_folder_prefix();

// Removes the temporary files in folder (empty: the current folder) and the working folders in
// temporary_folder (empty: none) that processes which are no longer running left behind. Best
// effort: what cannot be removed stays.
void remove_leftovers(const std::filesystem::path& folder,
                      const std::filesystem::path& temporary_folder);

// Its two halves: the temporary files beside archives, the working folders.
void remove_leftover_files(const std::filesystem::path& folder);
void remove_leftover_folders(const std::filesystem::path& temporary_folder);

}  // namespace quenwick
