/*
 * Counts the processors the process may use and starts detached threads on Windows.
 * start_detached_thread passes body and argument in a heap Start record that run copies and frees
 * before calling the body; when CreateThread fails, the record is freed here instead.
 */
#include <windows.h>

#include <bitset>
#include <new>
#include <thread>

#include "platform/threads.hpp"

namespace quenwick {

namespace {

struct Start {
    void (*body)(void*);
    void* argument;
};

DWORD WINAPI run(LPVOID start) {
    const Start given = *static_cast<Start*>(start);
    delete static_cast<Start*>(start);
    given.body(given.argument);
    return 0;
}

}  // namespace

unsigned usable_cores() noexcept {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    // A failed call or a zero mask falls back to hardware_concurrency, floored at 1.
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        // Each set bit of the mask is one usable processor: a mask of 0b1011 gives 3.
        return static_cast<unsigned>(std::bitset<sizeof(DWORD_PTR) * 8>(process).count());
    }
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? count : 1;
}

bool start_detached_thread(void (*body)(void*), void* argument, std::size_t stack_size) noexcept {
    auto* start = new (std::nothrow) Start{body, argument};
    if (start == nullptr) return false;
    // The size is what is reserved; the pages are committed as the stack grows.
    HANDLE thread =
        CreateThread(nullptr, stack_size, run, start, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) {
        delete start;
        return false;
    }
    // Closing the handle detaches: the thread runs on, and its object goes when it ends.
    CloseHandle(thread);
    return true;
}

}  // namespace quenwick
