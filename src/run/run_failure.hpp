#pragma once

#include <string>

#include "run/run_view.hpp"

namespace quenwick {

// Ends a run that failed as a whole: the message in the log and in an error notice, and Start
// back. Each call is tried on its own, so that a view which itself throws still gets Start back;
// a view that has gone away gets nothing.
void report_run_failure(RunView& view, const std::string& message) noexcept;

}  // namespace quenwick
