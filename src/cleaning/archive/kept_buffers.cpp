#include "cleaning/archive/kept_buffers.hpp"

#include <algorithm>
#include <utility>

namespace quenwick {

namespace {

bool smaller(const std::string& a, const std::string& b) { return a.capacity() < b.capacity(); }

}  // namespace

std::string KeptBuffers::take(std::size_t at_least) {
    const std::lock_guard lock(mutex_);
    auto best = kept_.end();
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
        if (it->capacity() >= at_least && (best == kept_.end() || smaller(*it, *best))) best = it;
    }
    if (best == kept_.end()) {
        // The caller makes a buffer of its own, and gives it back: the smallest of those too
        // small, the least likely to serve a later one, goes in its place, or a run whose
        // archives grow would keep one more for each.
        if (!kept_.empty()) kept_.erase(std::min_element(kept_.begin(), kept_.end(), smaller));
        return {};
    }
    std::string bytes = std::move(*best);
    kept_.erase(best);
    return bytes;
}

void KeptBuffers::give_back(std::string&& bytes) noexcept {
    if (bytes.capacity() < 4096 || bytes.capacity() > largest_kept) return;
    try {
        const std::lock_guard lock(mutex_);
        if (kept_.size() >= most_kept) {
            const auto smallest = std::min_element(kept_.begin(), kept_.end(), smaller);
            if (!smaller(*smallest, bytes)) return;
            *smallest = std::move(bytes);
            return;
        }
        kept_.push_back(std::move(bytes));
    } catch (...) {  // freed with bytes
    }
}

}  // namespace quenwick
