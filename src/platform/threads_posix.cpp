/*
 * Counts the processors the process may use and starts detached threads with pthreads. Body and
 * argument travel to the new thread in a heap Start record, which run copies and frees before
 * calling the body, so the record never lives as long as the body runs. When no thread is made,
 * start_detached_thread frees the record itself.
 */
#include "platform/threads.hpp"

#include <pthread.h>

#include <new>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace quenwick {

namespace {

struct Start {
    void (*body)(void*);
    void* argument;
};

void* run(void* start) {
    // Copied before the delete so the body holds nothing of the record while it runs.
    const Start given = *static_cast<Start*>(start);
    delete static_cast<Start*>(start);
    given.body(given.argument);
    return nullptr;
}

}  // namespace

unsigned usable_cores() noexcept {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    // On Linux the affinity mask counts the processors the process is pinned to; a failed call or
    // an empty set falls back to the machine's count.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
#endif
    // hardware_concurrency gives 0 when it cannot tell, hence the floor of 1.
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? count : 1;
}

bool start_detached_thread(void (*body)(void*), void* argument, std::size_t stack_size) noexcept {
    auto* start = new (std::nothrow) Start{body, argument};
    if (start == nullptr) return false;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        delete start;
        return false;
    }
    // A size the system refuses leaves its default.
    if (stack_size != 0) (void)pthread_attr_setstacksize(&attributes, stack_size);
    (void)pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const bool started = pthread_create(&thread, &attributes, run, start) == 0;
    // Destroying the attributes does not touch a thread already made, so it is done whether or not
    // one started.
    pthread_attr_destroy(&attributes);
    if (!started) delete start;
    return started;
}

}  // namespace quenwick
