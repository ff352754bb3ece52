#pragma once

#include <cstddef>
#include <functional>

namespace quenwick {

// Calls job(i, second) for every i in [0, count): this thread takes the items from the front, in
// order, while a thread of the shared pool (second == true) takes them from the back, until the
// two meet.
// After a failure, only the items before the failed one are still taken; what is rethrown is the
// failure of the lowest item that failed, the one that taking the items in turn meets first.
// When no pool thread is free, every item goes on this thread.
void work_from_both_ends(std::size_t count, const std::function<void(std::size_t, bool)>& job);

}  // namespace quenwick
