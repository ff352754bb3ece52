#pragma once

#include <cstdint>

namespace quenwick {

std::uint64_t own_process_id();

// False only when the process is known to be gone: a process we may not look at is alive.
bool process_is_running(std::uint64_t id);

// Handlers run around fork(): prepare in the parent before it, parent and child in each after
// it, so that a lock held across the fork is in a known state in the child. Windows has no
// fork(), and nothing is done there.
void on_fork(void (*prepare)(), void (*parent)(), void (*child)());

}  // namespace quenwick
