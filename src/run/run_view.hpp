#pragma once

#include <string>
#include <string_view>

#include "run/run_events.hpp"

namespace quenwick {

// What a run reports to: the log, the notices and the display, in the window's words, which a
// console shows as well.
class RunReport {
public:
    virtual ~RunReport() = default;
    virtual void log(std::string_view message) = 0;
    virtual void show_error(std::string_view title, std::string_view text) = 0;
    virtual void show_info(std::string_view title, std::string_view text) = 0;
    virtual void flush_display() = 0;
    // True once the report has gone away (its window was closed). Not pure: defaults to false.
    virtual bool closed() { return false; }
    // True once the user has asked the run in progress to stop after the archive in hand. Not
    // pure: defaults to false.
    virtual bool stop_requested() { return false; }
    // Who hears the run's events, for a report that shows more than its log and notices say;
    // each event is told once the report's own calls for it are made. None by default.
    virtual RunEvents* events() { return nullptr; }
};

// What a cleaning run reads from the window and reports to it: the report, and the window's
// inputs, Start and progress bar.
class RunView : public RunReport {
public:
    virtual std::string read_path_text() = 0;
    virtual int read_mode() = 0;  // 1 Radical, 2 Targeted
    virtual std::string read_mod_list_text() = 0;
    virtual void clear_log() = 0;
    virtual void set_progress_maximum(int maximum) = 0;
    virtual void set_progress_value(int value) = 0;
    virtual void enable_start() = 0;
    virtual void disable_start() = 0;
};

}  // namespace quenwick
