/*
 * Keeps the patience as one atomic count of milliseconds, five seconds at start, so any thread can
 * read or set it.
 */
#include "platform/held_files.hpp"

#include <atomic>

namespace quenwick {

namespace {

std::atomic<long long> patience_ms{5000};

}  // namespace

std::chrono::milliseconds held_file_patience() {
    return std::chrono::milliseconds(patience_ms.load());
}

void set_held_file_patience(std::chrono::milliseconds patience) {
    patience_ms.store(patience.count());
}

}  // namespace quenwick
