#include "platform/fork_hooks.hpp"

namespace quenwick {

// Windows has no fork().
void on_fork(void (*)(), void (*)(), void (*)()) {}

}  // namespace quenwick
