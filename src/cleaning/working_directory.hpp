#pragma once

#include <filesystem>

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

    // Removes the directory now; throws FileFailure if it cannot.
    void remove();

private:
    std::filesystem::path path_;
    bool removed_ = false;
};

// Removes a folder and everything in it, giving the owner its rights back first where they stop
// the removal; what cannot be removed stays.
void remove_tree_quietly(const std::filesystem::path& folder) noexcept;

}  // namespace quenwick
