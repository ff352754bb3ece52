#pragma once

#include <cstdint>
#include <vector>

#include "zip/zip_format.hpp"

namespace quenwick {

// What cleaning an archive may take in memory at its peak, from the entries its central
// directory declares: the archive is held whole as it is read, the edit holds the mission and its edited copy, the rebuild a few entries
// at a time, and the entries that are neither stored nor Deflate are held decoded until then.
// What a cleaning waits for beside others, and what it says it needed when memory ran out.
std::uint64_t cleaning_memory_need(const std::vector<zip::FileHeader>& files);

}  // namespace quenwick
