#include "cleaning/archive/memory_need.hpp"

#include <algorithm>

namespace quenwick {

namespace {

constexpr std::uint64_t mib = std::uint64_t{1} << 20;
// The buffers and tables of one cleaning, whatever its entries.
constexpr std::uint64_t fixed_need = 8 * mib;
// Sizes past this are not worth adding up: such an archive exceeds any budget.
constexpr std::uint64_t past_any_budget = std::uint64_t{1} << 50;

}  // namespace

std::uint64_t cleaning_memory_need(const std::vector<zip::FileHeader>& files) {
    std::uint64_t total = 0;
    std::uint64_t largest = 0;
    std::uint64_t held = 0;
    std::uint64_t compressed = 0;  // the archive itself, read whole into memory
    for (const zip::FileHeader& file : files) {
        compressed = std::min(compressed + std::min(file.compressed_size, past_any_budget),
                              past_any_budget);
        const std::uint64_t size = std::min(file.uncompressed_size, past_any_budget);
        total = std::min(total + size, past_any_budget);
        largest = std::max(largest, size);
        // Neither copied nor read again from the archive: held decoded until the rebuild.
        if (file.method != zip::method_store && file.method != zip::method_deflate) {
            held = std::min(held + size, past_any_budget);
        }
    }
    // Every byte held at most three times (the mission, its edited copy and its compressed
    // form), and never more than the rebuild's own bound of entries in flight, besides the
    // archive and the entries held decoded.
    return fixed_need + compressed + held + std::min(3 * total, 64 * mib + 6 * largest);
}

}  // namespace quenwick
