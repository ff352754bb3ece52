// Linked only into the test program that runs out of memory on purpose.

#include <cstdint>
#include <cstdlib>
#include <new>

#include "support/memory_limit.hpp"

// operator new within the budget that limit_memory sets, throwing std::bad_alloc beyond it as it
// does when memory runs out.
namespace {

void* budgeted(std::size_t size) {
    std::size_t left = quenwick::test::allocation_budget.load(std::memory_order_relaxed);
    while (left != SIZE_MAX) {
        if (size > left) throw std::bad_alloc();
        if (quenwick::test::allocation_budget.compare_exchange_weak(left, left - size)) break;
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return budgeted(size); }
void* operator new[](std::size_t size) { return budgeted(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
// The forms that do not throw (std::stable_sort's buffer, for one) come from the same budget, so
// that every block is freed by the allocator that made it.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return budgeted(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
