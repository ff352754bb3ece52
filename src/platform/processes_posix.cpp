/*
 * Process identity and liveness on POSIX, with fork handlers passed to pthread_atfork.
 */
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/processes.hpp"

namespace quenwick {

std::uint64_t own_process_id() { return static_cast<std::uint64_t>(::getpid()); }

bool process_is_running(std::uint64_t id) {
    if (id == own_process_id()) return true;
    // An id of 0 would make kill signal the whole process group, and larger ids do not fit pid_t.
    if (id == 0 || id > static_cast<std::uint64_t>(INT32_MAX)) return false;
    // Signal 0 only checks; EPERM means it exists but is not ours, so only ESRCH is gone.
    return ::kill(static_cast<pid_t>(id), 0) == 0 || errno != ESRCH;
}

void on_fork(void (*prepare)(), void (*parent)(), void (*child)()) {
    pthread_atfork(prepare, parent, child);
}

}  // namespace quenwick
