#pragma once

#include <cstdint>
#include <vector>

#include "zip/zip_format.hpp"

namespace quenwick {

// The memory that archives cleaned side by side may take together; one archive alone may take
// more (as much as it would in a run of one archive at a time).
inline constexpr std::uint64_t side_by_side_memory = std::uint64_t{128} << 20;

// What cleaning an archive may take in memory at its peak, from the entries its central
// directory declares: the archive is held whole, the edit holds the mission and its edited copy, the rebuild a few entries
// at a time, and the entries that are neither stored nor Deflate are held decoded until then.
std::uint64_t cleaning_memory_need(const std::vector<zip::FileHeader>& files);

}  // namespace quenwick
