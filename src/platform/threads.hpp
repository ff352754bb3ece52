#pragma once

#include <cstddef>

namespace quenwick {

// The processors this process may run on: fewer than the machine has when it is pinned to some
// (taskset, a container's CPU set, a job object). At least 1.
unsigned usable_cores() noexcept;

// Starts a thread that runs body(argument) and is never joined, on a stack of stack_size bytes
// (0: the system's default). False, with body not run, when the system gives no thread (a
// process limit, no address space for the stack). Never throws.
bool start_detached_thread(void (*body)(void*), void* argument, std::size_t stack_size) noexcept;

}  // namespace quenwick
