#pragma once

#include <string>
#include <string_view>

#include "run/run_mode.hpp"
#include "run/run_view.hpp"

namespace quenwick {

// Thrown by LiveReport once its report has gone. Not a std::exception, so that no handler of
// failures takes it for one.
struct ViewGone {};

// A RunReport as a run sees it: each call is passed on, and once the report has gone (its window
// was closed) the call throws ViewGone instead of returning. A run thus stops at the first call
// it makes after the window went, whatever that call is, and never acts on the empty answers of a
// gone view. Whatever the run was doing between two calls (an archive in hand) is finished. The
// progress bar and Start are the window's: a report that is no window (a console) has neither.
class LiveReport {
public:
    explicit LiveReport(RunReport& report) : report_(report) {}

    void log(std::string_view message) { report_.log(message), check(); }
    void show_error(std::string_view title, std::string_view text) {
        report_.show_error(title, text), check();
    }
    void show_info(std::string_view title, std::string_view text) {
        report_.show_info(title, text), check();
    }
    void flush_display() { report_.flush_display(), check(); }
    bool stop_requested() { return checked(report_.stop_requested()); }
    void set_progress_maximum(int maximum) {
        if (window_) window_->set_progress_maximum(maximum), check();
    }
    void set_progress_value(int value) {
        if (window_) window_->set_progress_value(value), check();
    }
    void enable_start() {
        if (window_) window_->enable_start(), check();
    }
    // The report's listener, if it has one, told of an event.
    template <typename Tell>
    void tell(Tell tell) {
        if (RunEvents* events = report_.events()) tell(*events);
        check();
    }

protected:
    explicit LiveReport(RunView& window) : report_(window), window_(&window) {}

    void check() {
        if (report_.closed()) throw ViewGone{};
    }
    template <typename Value>
    Value checked(Value value) {
        check();
        return value;
    }

private:
    RunReport& report_;
    RunView* window_ = nullptr;
};

// A RunView as a run sees it (see LiveReport): its inputs, as the run takes them, too.
class LiveView : public LiveReport {
public:
    explicit LiveView(RunView& view) : LiveReport(view), view_(view) {}

    std::string read_path_text() { return checked(view_.read_path_text()); }
    RunMode read_mode() { return mode_of_value(checked(view_.read_mode())); }
    std::string read_mod_list_text() { return checked(view_.read_mod_list_text()); }
    void clear_log() { view_.clear_log(), check(); }
    void disable_start() { view_.disable_start(), check(); }

private:
    RunView& view_;
};

}  // namespace quenwick
