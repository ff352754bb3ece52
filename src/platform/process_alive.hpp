#pragma once

#include <cstdint>

namespace quenwick {

std::uint64_t own_process_id();

// False only when the process is known to be gone: a process we may not look at is alive.
bool process_is_running(std::uint64_t id);

}  // namespace quenwick
