#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace quenwick {

// The memory that archives cleaned side by side may take together; one archive alone may take
// more (as much as it would in a run of one archive at a time).
inline constexpr std::uint64_t side_by_side_memory = std::uint64_t{128} << 20;

// What cleaning the archive may take in memory at its peak, from its central directory: the
// edit holds the mission and its edited copy, the rebuild a few entries at a time. None when the
// archive cannot be read as a ZIP now (its cleaning will say why; it is then worked on alone).
std::optional<std::uint64_t> cleaning_memory_need(const std::filesystem::path& archive);

}  // namespace quenwick
