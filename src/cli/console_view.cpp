#include "cli/console_view.hpp"

#include <string>

#include "cleaning/text/failure_text.hpp"
#include "platform/console.hpp"
#include "platform/interrupt.hpp"
#include "platform/utf8_path.hpp"
#include "run/view_run.hpp"

namespace quenwick::cli {

namespace {

std::size_t columns_of(std::string_view utf8) {
    std::size_t columns = 0;
    for (const char c : utf8) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++columns;
    }
    return columns;
}

// The text cut to at most `columns` characters, never inside a UTF-8 sequence, with "..." where
// it was cut.
std::string fit(std::string_view utf8, std::size_t columns) {
    if (columns_of(utf8) <= columns) return std::string(utf8);
    if (columns < 4) return {};
    std::size_t kept = 0, end = 0;
    while (end < utf8.size()) {
        std::size_t next = end + 1;
        while (next < utf8.size() && (static_cast<unsigned char>(utf8[next]) & 0xC0) == 0x80)
            ++next;
        if (kept + 1 > columns - 3) break;
        ++kept;
        end = next;
    }
    return std::string(utf8.substr(0, end)) + "...";
}

}  // namespace

ConsoleView::ConsoleView(const Console& console, ConsoleOptions options)
    : console_(console), options_(options) {
    if (options_.quiet) options_.progress_columns = 0;
}

void ConsoleView::log(std::string_view message) {
    if (!options_.quiet) write_out(message);
}

void ConsoleView::archive_begun(const ArchiveStep& step) {
    show_progress(static_cast<int>(step.position - 1), static_cast<int>(step.count),
                  path_to_utf8(step.archive.filename()));
}

bool ConsoleView::output_closed() const {
    return output_failure_ && is_closed_pipe(console_.out, output_failure_);
}

void ConsoleView::archive_done(const ArchiveStep& step, const ArchiveOutcome& outcome) {
    if (!outcome.failed()) return;
    any_failure_ = true;
    if (output_closed()) return;
    // Named by its path, which tells apart archives of one name in several folders; the
    // status's own "Error: " would say the same twice.
    clear_progress();
    say_error(console_,
              path_to_utf8(step.archive) + ": " + std::string(failure_description(outcome.status)));
}

void ConsoleView::show_error(std::string_view title, std::string_view text) {
    // The window's notice sends the user to its log; here the lines above are the log.
    if (text.ends_with(see_the_log)) text.remove_suffix(see_the_log.size());
    if (title == "Error") {
        any_failure_ = true;
        clear_progress();
        say_error(console_, failure_description(text));
        return;
    }
    if (!options_.quiet) write_err(text);
}

void ConsoleView::show_info(std::string_view, std::string_view text) {
    if (!options_.quiet) write_err(text);
}

void ConsoleView::flush_display() {
    if (!output_failure_) check_output();
}

bool ConsoleView::stop_requested() { return output_failure_ || interrupted(); }

void ConsoleView::write_out(std::string_view text) {
    if (output_failure_) return;
    clear_progress();
    std::fwrite(text.data(), 1, text.size(), console_.out);
    std::fputc('\n', console_.out);
    // Lines reach a terminal or a pipe as they happen, in the order they were written.
    check_output();
}

void ConsoleView::check_output() {
    output_failure_ = write_failure(console_.out);
    if (!output_failure_ || output_closed()) return;
    any_failure_ = true;
    clear_progress();
    say_output_failure(console_, output_failure_);
}

void ConsoleView::write_err(std::string_view text) {
    // After the output has closed the run ends without a word.
    if (output_closed()) return;
    clear_progress();
    say_line(console_.err, text);
}

void ConsoleView::show_progress(int done, int total, std::string_view archive_name) {
    clear_progress();
    if (options_.progress_columns <= 0) return;
    std::string line = "[" + std::to_string(done + 1) + "/" + std::to_string(total) + "] ";
    // One column is left free: a line that fills the last one would wrap on some terminals.
    const std::size_t room = static_cast<std::size_t>(options_.progress_columns) - 1;
    line = fit(line + std::string(archive_name), room);
    std::fputs(line.c_str(), console_.err);
    std::fflush(console_.err);
    progress_shown_ = columns_of(line);
}

void ConsoleView::clear_progress() {
    if (progress_shown_ == 0) return;
    // Spaces rather than an escape sequence: every console understands them.
    std::string blank = "\r";
    blank.append(progress_shown_, ' ');
    blank += '\r';
    std::fputs(blank.c_str(), console_.err);
    std::fflush(console_.err);
    progress_shown_ = 0;
}

}  // namespace quenwick::cli
