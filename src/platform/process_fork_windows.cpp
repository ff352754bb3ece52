/*
 * The Windows build takes the handlers and never calls them.
 */
#include "platform/process_fork.hpp"

namespace quenwick {

void on_fork(void (*)(), void (*)(), void (*)()) {}

}  // namespace quenwick
