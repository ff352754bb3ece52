#pragma once

#include <cstddef>
#include <string>

namespace quenwick {

// Maps in every page of a freshly allocated buffer with one call, on huge pages where the system
// offers them. Faulting a large buffer in page by page costs far more than filling it: on some
// virtual machines each 4 KiB fault takes longer than decompressing the page's data. Small
// buffers and systems without the calls are left alone.
void prefault(void* data, std::size_t size) noexcept;

// Reserves room for size characters in an empty string, its pages already mapped in.
void reserve_prefaulted(std::string& text, std::size_t size);

}  // namespace quenwick
