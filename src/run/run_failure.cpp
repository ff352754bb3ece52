#include "run/run_failure.hpp"

namespace quenwick {

void report_run_failure(RunView& view, const std::string& message) noexcept {
    try {
        if (view.closed()) return;
    } catch (...) {
    }
    try {
        view.log(message);
    } catch (...) {
    }
    try {
        view.show_error("Error", message);
    } catch (...) {
    }
    try {
        view.enable_start();
    } catch (...) {
    }
}

}  // namespace quenwick
