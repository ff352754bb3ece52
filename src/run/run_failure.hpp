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
// back where the report is a window's. Each call is tried on its own, so that a view which itself
// throws still gets Start back; a report that has gone away gets nothing.
void report_run_failure(RunReport& report, const std::string& message, RunView* window) noexcept;

inline void report_run_failure(RunView& view, const std::string& message) noexcept {
    report_run_failure(view, message, &view);
}

}  // namespace quenwick
