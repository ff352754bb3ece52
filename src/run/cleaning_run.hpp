#pragma once

#include "run/run_view.hpp"

namespace quenwick {

// One whole cleaning run, on the calling (worker) thread, through the view. Never throws.
void run_cleaning(RunView& view);

}  // namespace quenwick
