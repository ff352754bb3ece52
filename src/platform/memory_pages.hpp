#pragma once

#include <cstddef>
#include <string>

namespace quenwick {

// Maps in every page of a freshly allocated buffer with one call, on huge pages where the system
// offers them. Faulting a large buffer in page by page costs far more than filling it: on some
// virtual machines each 4 KiB fault takes longer than decompressing the page's data. Small
// buffers and systems without the calls are left alone.
void prefault(void* data, std::size_t size) noexcept;

// Room for size characters in text, which the caller writes over. Without it, text is given
// fresh room, its pages mapped in at once, and what it held is dropped rather than moved.
void reserve_prefaulted(std::string& text, std::size_t size);

// The same, and text then sized to size characters.
void resize_for_overwrite(std::string& text, std::size_t size);

// While a run lasts, memory that is freed stays mapped in, for the next buffer to reuse: the
// allocator would otherwise hand large blocks back to the system, and the next one of that size
// comes back as fresh pages, faulted in and zeroed one by one. give_back_freed_memory() hands it
// all back once the run is over. Where the allocator has no such settings, both do nothing.
void keep_freed_memory() noexcept;
void give_back_freed_memory() noexcept;

// Caps the memory pools that the allocator keeps for threads that allocate at once. Each reserves
// address space of its own (64 MiB with glibc) whatever it holds, so a process of many threads
// reserves far more than it uses, and fails under an address-space limit that its use is well
// within. Where the allocator has no such pools (the Windows heap), nothing is done.
void limit_allocator_pools(unsigned count) noexcept;

}  // namespace quenwick
