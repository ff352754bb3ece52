/*
 * Lets the process have a given number of bytes more memory. Under AddressSanitizer it sets the
 * budget that operator new draws from; otherwise it sets an address-space limit of the current
 * size plus those bytes.
 */
#include "support/memory_limit.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

namespace quenwick::test {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_sanitizer = true;
#else
constexpr bool address_sanitizer = false;
#endif

}  // namespace

std::atomic<std::size_t> allocation_budget{SIZE_MAX};

void limit_memory(std::size_t bytes) {
    if (address_sanitizer) {
        allocation_budget = bytes;
        return;
    }
    std::size_t pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%zu", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    // The first number in statm is the program's total size in pages. If it cannot be read, pages
    // stays 0 and the limit is just bytes.
    const rlim_t size = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + bytes;
    const struct rlimit limit = {size, size};
    ::setrlimit(RLIMIT_AS, &limit);
}

}  // namespace quenwick::test
