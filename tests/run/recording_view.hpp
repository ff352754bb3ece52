#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "run/run_view.hpp"

namespace quenwick::test {

// A view that keeps every call, in order, as one line of text ("log: Processing: a.miz"), and
// renders the log the way the window does: a line feed after each message.
class RecordingView : public RunView {
public:
    std::string path_text;
    int mode = 2;
    std::string mod_list_text = "VPC_Objects, Civil_Objects";
    // Runs on the worker after each call is recorded: to close the view, throw, block, or
    // change the disk at a chosen moment.
    std::function<void(const std::string& call)> on_call;
    std::atomic<bool> is_closed{false};
    std::atomic<bool> stop{false};  // what stop_requested answers; not a recorded call

    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    std::vector<std::string> log_lines() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t end; (end = log_text_.find('\n', start)) != std::string::npos;
             start = end + 1) {
            lines.push_back(log_text_.substr(start, end - start));
        }
        return lines;
    }

    std::string read_path_text() override {
        record("read_path_text");
        return path_text;
    }
    int read_mode() override {
        record("read_mode");
        return mode;
    }
    std::string read_mod_list_text() override {
        record("read_mod_list_text");
        return mod_list_text;
    }
    void clear_log() override {
        {
            std::lock_guard lock(mutex_);
            log_text_.clear();
        }
        record("clear_log");
    }
    void log(std::string_view message) override {
        {
            std::lock_guard lock(mutex_);
            log_text_.append(message).append("\n");
        }
        record("log: " + std::string(message));
    }
    void set_progress_maximum(int maximum) override {
        record("set_progress_maximum " + std::to_string(maximum));
    }
    void set_progress_value(int value) override {
        record("set_progress_value " + std::to_string(value));
    }
    void enable_start() override { record("enable_start"); }
    void disable_start() override { record("disable_start"); }
    void show_error(std::string_view title, std::string_view text) override {
        record("show_error " + std::string(title) + " / " + std::string(text));
    }
    void show_info(std::string_view title, std::string_view text) override {
        record("show_info " + std::string(title) + " / " + std::string(text));
    }
    void flush_display() override { record("flush_display"); }
    bool closed() override { return is_closed.load(); }
    bool stop_requested() override { return stop.load(); }

private:
    void record(std::string call) {
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(call);
        }
        if (on_call) on_call(call);
    }

    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::string log_text_ = "the log of an earlier run\n";
};

}  // namespace quenwick::test
