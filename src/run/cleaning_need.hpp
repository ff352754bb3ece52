#pragma once

#include <cstdint>

#include "cleaning/archive/memory_need.hpp"

namespace quenwick {

// The memory that archives cleaned side by side may take together; one archive alone may take
// more (as much as it would in a run of one archive at a time).
inline constexpr std::uint64_t side_by_side_memory = std::uint64_t{128} << 20;

}  // namespace quenwick
