/*
 * Counts the set bits of the process affinity mask, or falls back to hardware_concurrency, floored
 * at 1.
 */
#include "platform/usable_cores.hpp"

#include <windows.h>

#include <bitset>
#include <thread>

namespace quenwick {

unsigned usable_cores() noexcept {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        // The bitset is as wide as DWORD_PTR, one bit for each processor the mask can name.
        return static_cast<unsigned>(std::bitset<sizeof(DWORD_PTR) * 8>(process).count());
    }
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? count : 1;
}

}  // namespace quenwick
