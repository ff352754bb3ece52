#pragma once

#include <string>
#include <string_view>

#include "run/run_view.hpp"

namespace quenwick {

// Thrown by LiveView once its view has gone. Not a std::exception, so that no handler of
// failures takes it for one.
struct ViewGone {};

// A RunView as a run sees it: each call is passed on, and once the view has gone (its window
// was closed) the call throws ViewGone instead of returning. A run thus stops at the first call
// it makes after the view went, whatever that call is, and never acts on the empty answers of a
// gone view. Whatever the run was doing between two calls (an archive in hand) is finished.
class LiveView {
public:
    explicit LiveView(RunView& view) : view_(view) {}

    std::string read_path_text() { return checked(view_.read_path_text()); }
    int read_mode() { return checked(view_.read_mode()); }
    std::string read_mod_list_text() { return checked(view_.read_mod_list_text()); }
    void clear_log() { view_.clear_log(), check(); }
    void log(std::string_view message) { view_.log(message), check(); }
    void set_progress_maximum(int maximum) { view_.set_progress_maximum(maximum), check(); }
    void set_progress_value(int value) { view_.set_progress_value(value), check(); }
    void enable_start() { view_.enable_start(), check(); }
    void disable_start() { view_.disable_start(), check(); }
    void show_error(std::string_view title, std::string_view text) {
        view_.show_error(title, text), check();
    }
    void show_info(std::string_view title, std::string_view text) {
        view_.show_info(title, text), check();
    }
    void flush_display() { view_.flush_display(), check(); }
    bool stop_requested() { return checked(view_.stop_requested()); }
    void archive_begun(const ArchiveStep& step) { view_.archive_begun(step), check(); }
    void archive_done(const ArchiveStep& step, const ArchiveOutcome& outcome) {
        view_.archive_done(step, outcome), check();
    }

private:
    void check() {
        if (view_.closed()) throw ViewGone{};
    }
    template <typename Value>
    Value checked(Value value) {
        check();
        return value;
    }

    RunView& view_;
};

}  // namespace quenwick
