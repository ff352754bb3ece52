#pragma once

#include <cstdint>
#include <vector>

#include "zip/zip_format.hpp"

namespace quenwick {

// What cleaning an archive may take in memory at its peak, from the entries its central
// directory declares (the reckoning is in memory_need.cpp): what a cleaning waits for beside
// others, and what it says it needed when memory ran out.
std::uint64_t cleaning_memory_need(const std::vector<zip::FileHeader>& files);

}  // namespace quenwick
