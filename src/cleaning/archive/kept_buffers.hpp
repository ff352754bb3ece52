#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace quenwick {

// The large buffers of a run's cleanings (an archive read whole, its mission), handed from one
// cleaning to the next. A fresh buffer costs the system a page fault and a page of zeros for
// every 4 KiB, and a fill before it is read over; one kept from an earlier archive is mapped in
// and holds bytes already, so sizing it within its room fills nothing. At most most_kept are
// kept, none larger than largest_kept; they go when the run's record of them does. Safe to share
// between cleanings side by side.
class KeptBuffers {
public:
    static constexpr std::size_t most_kept = 32;
    static constexpr std::size_t largest_kept = std::size_t{64} << 20;

    // The smallest buffer kept with room for at_least bytes; when none has the room, an empty
    // one, and the smallest kept is freed. A buffer taken holds an earlier archive's bytes (its
    // size is what that archive used): the caller resizes it and writes over what it uses.
    std::string take(std::size_t at_least);
    // Keeps bytes' memory for a later cleaning. Never throws: a buffer that is not kept is freed,
    // and when most_kept are kept already, the smallest goes.
    void give_back(std::string&& bytes) noexcept;

private:
    std::mutex mutex_;
    std::vector<std::string> kept_;
};

}  // namespace quenwick
