/*
 * Passes the three hooks straight to pthread_atfork and ignores its result.
 */
#include "platform/fork_hooks.hpp"

#include <pthread.h>

namespace quenwick {

void on_fork(void (*prepare)(), void (*parent)(), void (*child)()) {
    pthread_atfork(prepare, parent, child);
}

}  // namespace quenwick
