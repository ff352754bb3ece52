#pragma once

#include <atomic>
#include <cstddef>

namespace quenwick::test {

// Lets the process have about bytes more memory than it has now. Under AddressSanitizer, which
// reserves terabytes of address space, the limit is a budget of bytes that operator new hands
// out, in a test program linked with budgeted_new.cpp; elsewhere it is an address-space limit.
void limit_memory(std::size_t bytes);

// The bytes operator new may still hand out (SIZE_MAX: no budget).
extern std::atomic<std::size_t> allocation_budget;

}  // namespace quenwick::test
