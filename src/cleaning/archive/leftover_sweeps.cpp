/*
 * Records each folder swept this run, so every folder is swept once.
 */
#include "cleaning/archive/leftover_sweeps.hpp"

namespace quenwick {

bool LeftoverSweeps::first_time(const std::filesystem::path& folder) {
    const std::lock_guard lock(mutex_);
    // insert's second is false when the path is already present.
    return swept_.insert(folder).second;
}

}  // namespace quenwick
