#pragma once

#include <string>
#include <string_view>

namespace quenwick {

// What a cleaning run reads from the window and reports to it.
class RunView {
public:
    virtual ~RunView() = default;
    virtual std::string read_path_text() = 0;
    virtual int read_mode() = 0;  // 1 Radical, 2 Targeted
    virtual std::string read_mod_list_text() = 0;
    virtual void clear_log() = 0;
    virtual void log(std::string_view message) = 0;
    virtual void set_progress_maximum(int maximum) = 0;
    virtual void set_progress_value(int value) = 0;
    virtual void enable_start() = 0;
    virtual void disable_start() = 0;
    virtual void show_error(std::string_view title, std::string_view text) = 0;
    virtual void show_info(std::string_view title, std::string_view text) = 0;
    virtual void flush_display() = 0;
    // True once the view has gone away (its window was closed). Not pure: defaults to false.
    virtual bool closed() { return false; }
    // True once the user has asked the run in progress to stop after the archive in hand. Not
    // pure: defaults to false.
    virtual bool stop_requested() { return false; }
};

}  // namespace quenwick
