#pragma once

#include <filesystem>
#include <mutex>
#include <set>
#include <utility>

namespace quenwick {

// The folders that a run has already swept for what killed processes left (remove_leftovers).
// A run of many archives in one folder lists that folder, and the folder for temporary files,
// once rather than once per archive: a user's folder for temporary files may hold thousands of
// entries. What a process killed meanwhile leaves is removed by the next run. Safe to share
// between cleanings side by side.
class LeftoverSweeps {
public:
    // What a sweep looks for: the temporary files beside archives, the working folders in the
    // folder for temporary files (which may hold archives too, and is then swept for both), or
    // the lock files that no process holds any more (see remove_unheld_lock_files).
    enum class Kind { files, working_folders, lock_files };

    // True the first time the folder is asked for, for that kind, in this run; the caller then
    // sweeps it.
    bool first_time(const std::filesystem::path& folder, Kind kind);

private:
    std::mutex mutex_;
    std::set<std::pair<Kind, std::filesystem::path>> swept_;
};

}  // namespace quenwick
