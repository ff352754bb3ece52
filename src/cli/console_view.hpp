#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

#include "cli/voice.hpp"
#include "run/run_view.hpp"

namespace quenwick::cli {

// How a console shows a run.
struct ConsoleOptions {
    // Above zero (the error stream is a terminal of that width): a one-line indicator
    // "[3/28] name.miz" stands on the error stream while an archive is in hand.
    int progress_columns = 0;
    // Only failures (and what the command adds, its summary): no log lines, no notices.
    bool quiet = false;
};

// A RunReport for a console, and the listener of its run's events: every log message goes to
// `out` as one line (so a message that ends in a line feed leaves a blank line, as in the
// window's log); notices go to `err` as one line, an "Error" notice in the program's error voice.
// Each failed archive is named on `err` as well ("quenwick-cli: error: Missions/b.miz: ..."), and
// an archive begun stands as the progress indicator. The indicator is wiped before anything else
// is written, so it never mixes with the log. When `out` can no longer be written (a pipe whose
// reader has gone, as `| head` leaves it), the view asks the run to stop after the archive in
// hand and says nothing more; when it cannot be written for another reason (a full disk), the
// view says so on `err`, which makes the run failed, and asks the same stop. The notices speak of
// no log, which is the window's. The command gives the run its archives.
class ConsoleView : public RunReport, public RunEvents {
public:
    ConsoleView(const Console& console, ConsoleOptions options);

    // True when an archive failed or the run showed an "Error" notice.
    bool any_failure() const { return any_failure_; }
    // True once `out` could not be written because its reader has gone.
    bool output_closed() const;

    void log(std::string_view message) override;
    void show_error(std::string_view title, std::string_view text) override;
    void show_info(std::string_view title, std::string_view text) override;
    void flush_display() override;
    // An interrupt (Ctrl+C) or a closed output asks the run to stop after the archive in hand.
    bool stop_requested() override;
    RunEvents* events() override { return this; }

    void archive_begun(const ArchiveStep& step) override;
    void archive_done(const ArchiveStep& step, const ArchiveOutcome& outcome) override;

    // Shows "[done+1/total] name" as the progress line, for work that is no run (the survey).
    void show_progress(int done, int total, std::string_view archive_name);

    // Wipes the progress line, if one is shown; called before the program's own last words.
    void clear_progress();

private:
    void write_out(std::string_view text);
    void write_err(std::string_view text);
    void check_output();

    Console console_;
    ConsoleOptions options_;
    std::size_t progress_shown_ = 0;  // columns of the indicator on screen now
    bool any_failure_ = false;
    std::error_code output_failure_;  // of the first write to `out` that failed
};

}  // namespace quenwick::cli
