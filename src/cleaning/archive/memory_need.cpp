#include "cleaning/archive/memory_need.hpp"

#include <algorithm>
#include <optional>

namespace quenwick {

namespace {

constexpr std::uint64_t mib = std::uint64_t{1} << 20;
// The buffers and tables of one cleaning, whatever its entries.
constexpr std::uint64_t fixed_need = 8 * mib;
// Sizes past this are not worth adding up: such an archive exceeds any budget.
constexpr std::uint64_t past_any_budget = std::uint64_t{1} << 50;

std::uint64_t add(std::uint64_t a, std::uint64_t b) {
    return std::min(std::min(a, past_any_budget) + std::min(b, past_any_budget), past_any_budget);
}

}  // namespace

// At its peak a cleaning holds:
// - the archive, read whole (its compressed data, at most);
// - the mission, decoded, edited in place and decoded again into the same memory when the new
//   archive is read back, beside its compressed form: twice its size;
// - two entries decoded at once to be checked, on the two threads that read the archive from
//   both ends: twice the largest entry;
// - the entries that are neither stored nor Deflate, held decoded until the rebuild compresses
//   them, and their compressed forms waiting their turn to be written, which the rebuild bounds.
// An archive without a top-level `mission` entry counts its largest entry as the mission.
std::uint64_t cleaning_memory_need(const std::vector<zip::FileHeader>& files) {
    std::uint64_t compressed = 0;
    std::uint64_t largest = 0;
    std::uint64_t held = 0;
    std::optional<std::uint64_t> mission;
    for (const zip::FileHeader& file : files) {
        compressed = add(compressed, file.compressed_size);
        const std::uint64_t size = std::min(file.uncompressed_size, past_any_budget);
        largest = std::max(largest, size);
        if (file.name == "mission") mission = size;
        if (file.method != zip::method_store && file.method != zip::method_deflate) {
            held = add(held, size);
        }
    }
    const std::uint64_t waiting = std::min(held, add(64 * mib, 6 * largest));
    const std::uint64_t edit = 2 * mission.value_or(largest);
    return add(add(add(fixed_need, compressed), add(held, waiting)), add(edit, 2 * largest));
}

}  // namespace quenwick
