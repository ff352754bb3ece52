#pragma once

namespace quenwick {

// Handlers run around fork(): prepare in the parent before it, parent and child in each after
// it, so that a lock held across the fork is in a known state in the child. Windows has no
// fork(), and nothing is done there.
void on_fork(void (*prepare)(), void (*parent)(), void (*child)());

}  // namespace quenwick
