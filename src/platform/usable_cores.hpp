#pragma once

namespace quenwick {

// The processors this process may run on: fewer than the machine has when it is pinned to some
// (taskset, a container's CPU set, a job object). At least 1.
unsigned usable_cores() noexcept;

}  // namespace quenwick
