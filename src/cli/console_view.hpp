#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "run/run_view.hpp"

namespace quenwick::cli {

// What a run reads from the command line instead of the window's fields.
struct RunRequest {
    std::string path_text;
    int mode = 1;  // 1 Radical, 2 Targeted
    std::string mod_list_text;
};

// A RunView for a console: every log message goes to `out` as one line (so a message that ends
// in a line feed leaves a blank line, as in the window's log); notices go to `err` as one line,
// an "Error" notice prefixed with "Error: ". With `progress_columns` above zero (`err` is a
// terminal of that width), a one-line indicator "[3/28] name.miz" stands on `err` while an
// archive is in hand and is wiped before anything else is written, so it never mixes with the
// log. Start, the log's clearing and the display's flush have no meaning here.
class ConsoleView : public RunView {
public:
    ConsoleView(RunRequest request, std::FILE* out, std::FILE* err, int progress_columns);

    // True when an archive failed or the run showed an "Error" notice.
    bool any_failure() const { return any_failure_; }

    std::string read_path_text() override { return request_.path_text; }
    int read_mode() override { return request_.mode; }
    std::string read_mod_list_text() override { return request_.mod_list_text; }
    void clear_log() override {}
    void log(std::string_view message) override;
    void set_progress_maximum(int) override {}
    void set_progress_value(int) override {}
    void enable_start() override {}
    void disable_start() override {}
    void show_error(std::string_view title, std::string_view text) override;
    void show_info(std::string_view title, std::string_view text) override;
    void flush_display() override;
    // An interrupt (Ctrl+C) asks the run to stop after the archive in hand.
    bool stop_requested() override;
    void archive_begun(const ArchiveStep& step) override;
    void archive_done(const ArchiveStep& step, const ArchiveOutcome& outcome) override;

    // Shows "[done+1/total] name" as the progress line, for work that is no run (the survey).
    void show_progress(int done, int total, std::string_view archive_name);

    // Wipes the progress line, if one is shown; called before the program's own last words.
    void clear_progress();

private:
    void write_line(std::FILE* stream, std::string_view text);

    RunRequest request_;
    std::FILE* out_;
    std::FILE* err_;
    int progress_columns_;
    std::size_t progress_shown_ = 0;  // columns of the indicator on screen now
    bool any_failure_ = false;
};

}  // namespace quenwick::cli
