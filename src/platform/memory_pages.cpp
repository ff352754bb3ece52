#include "platform/memory_pages.hpp"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quenwick {

namespace {

// Below this the allocator recycles memory that is already mapped in.
constexpr std::size_t large = std::size_t{1} << 20;

#if defined(__linux__)
constexpr std::uintptr_t page = 4096;
constexpr std::uintptr_t huge_page = std::uintptr_t{2} << 20;
#endif

}  // namespace

void prefault(void* data, std::size_t size) noexcept {
    if (data == nullptr || size < large) return;
#if defined(__linux__)
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t end = begin + size;
    // Only whole huge pages inside the buffer are advised, so that none reaches into memory the
    // allocator hands out elsewhere. Both calls are hints: an older kernel refuses them and the
    // pages are then faulted in as they are first written.
    const std::uintptr_t huge_begin = (begin + huge_page - 1) & ~(huge_page - 1);
    const std::uintptr_t huge_end = end & ~(huge_page - 1);
    if (huge_end > huge_begin) {
        (void)madvise(reinterpret_cast<void*>(huge_begin), huge_end - huge_begin, MADV_HUGEPAGE);
    }
#if defined(MADV_POPULATE_WRITE)
    const std::uintptr_t pages_begin = (begin + page - 1) & ~(page - 1);
    const std::uintptr_t pages_end = end & ~(page - 1);
    if (pages_end > pages_begin) {
        (void)madvise(reinterpret_cast<void*>(pages_begin), pages_end - pages_begin,
                      MADV_POPULATE_WRITE);
    }
#endif
#endif
}

void keep_freed_memory() noexcept {
#if defined(__GLIBC__)
    // Blocks up to 64 MiB come from the pools, and a pool keeps up to 1 GiB free at its top.
    (void)mallopt(M_MMAP_THRESHOLD, 64 << 20);
    (void)mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
}

void give_back_freed_memory() noexcept {
#if defined(__GLIBC__)
    (void)malloc_trim(0);
#endif
}

void limit_allocator_pools(unsigned count) noexcept {
#if defined(__GLIBC__)
    (void)mallopt(M_ARENA_MAX, static_cast<int>(count < 1 ? 1 : count));
#else
    (void)count;
#endif
}

void reserve_prefaulted(std::string& text, std::size_t size) {
    if (text.capacity() >= size) return;
    text.clear();  // nothing to move into the new room
    text.reserve(size);
    prefault(text.data(), text.capacity());
}

void resize_for_overwrite(std::string& text, std::size_t size) {
    reserve_prefaulted(text, size);
    text.resize(size);
}

}  // namespace quenwick
