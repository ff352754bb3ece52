#include "cleaning/archive/leftover_sweeps.hpp"

namespace quenwick {

bool LeftoverSweeps::first_time(const std::filesystem::path& folder, Kind kind) {
    const std::lock_guard lock(mutex_);
    return swept_.emplace(kind, folder).second;
}

}  // namespace quenwick
