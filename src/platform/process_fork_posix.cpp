/*
 * Hands the three handlers straight to pthread_atfork, which runs them around every fork.
 */
#include <pthread.h>

#include "platform/process_fork.hpp"

namespace quenwick {

void on_fork(void (*prepare)(), void (*parent)(), void (*child)()) {
    pthread_atfork(prepare, parent, child);
}

}  // namespace quenwick
