#include <windows.h>

#include <new>

#include "platform/thread_start.hpp"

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
    CloseHandle(thread);
    return true;
}

// The Windows heap has no per-thread pools to cap.
void limit_allocator_pools(unsigned) noexcept {}

}  // namespace quenwick
