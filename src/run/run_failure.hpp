#pragma once

#include <stdexcept>
#include <string>

#include "run/run_view.hpp"

namespace quenwick {

// A failure of a run as a whole, whose message is the complete status to report.
class RunFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Ends a run that failed as a whole: the message in the log and in an error notice, and Start
// back. Each call is tried on its own, so that a view which itself throws still gets Start back;
// a view that has gone away gets nothing.
void report_run_failure(RunView& view, const std::string& message) noexcept;

}  // namespace quenwick
