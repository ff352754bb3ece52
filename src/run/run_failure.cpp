/*
 * Reports a whole-run failure with each view call in its own try block, so one call that throws
 * neither skips the rest nor escapes this noexcept function.
 */
#include "run/run_failure.hpp"

namespace quenwick {

void report_run_failure(RunReport& report, const std::string& message, RunView* window) noexcept {
    try {
        if (report.closed()) return;
    } catch (...) {
    }
    try {
        report.log(message);
    } catch (...) {
    }
    try {
        report.show_error("Error", message);
    } catch (...) {
    }
    if (window == nullptr) return;
    try {
        window->enable_start();
    } catch (...) {
    }
}

}  // namespace quenwick
