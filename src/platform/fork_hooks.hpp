#pragma once

namespace quenwick {

// Calls prepare before the process forks, parent in the parent and child in the child afterwards,
// where the system can fork; elsewhere does nothing.
void on_fork(void (*prepare)(), void (*parent)(), void (*child)());

}  // namespace quenwick
