#pragma once

#include <filesystem>
#include <mutex>
#include <set>

namespace quenwick {

// The folders that a run has already swept for the temporary files that killed processes left
// beside archives (remove_leftover_files), and for the lock files that no process holds any more
// (remove_unheld_lock_files, asked for as the empty path). A run of many archives in one folder
// lists that folder once rather than once per archive. What a process killed meanwhile leaves is
// removed by the next run. Safe to share between cleanings side by side.
class LeftoverSweeps {
public:
    // True the first time the folder is asked for in this run; the caller then sweeps it.
    bool first_time(const std::filesystem::path& folder);

private:
    std::mutex mutex_;
    std::set<std::filesystem::path> swept_;
};

}  // namespace quenwick
