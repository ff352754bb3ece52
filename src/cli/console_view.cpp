#include "cli/console_view.hpp"

#include <string>
#include <utility>

#include "cli/interrupt.hpp"
#include "platform/utf8_path.hpp"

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

ConsoleView::ConsoleView(RunRequest request, std::FILE* out, std::FILE* err, int progress_columns)
    : request_(std::move(request)), out_(out), err_(err), progress_columns_(progress_columns) {}

void ConsoleView::log(std::string_view message) { write_line(out_, message); }

void ConsoleView::archive_begun(const ArchiveStep& step) {
    show_progress(static_cast<int>(step.position - 1), static_cast<int>(step.count),
                  path_to_utf8(step.archive.filename()));
}

void ConsoleView::archive_done(const ArchiveStep&, const ArchiveOutcome& outcome) {
    if (outcome.failed()) any_failure_ = true;
}

void ConsoleView::show_error(std::string_view title, std::string_view text) {
    if (title == "Error") any_failure_ = true;
    if (title == "Error" && !text.starts_with("Error")) {
        write_line(err_, std::string("Error: ").append(text));
    } else {
        write_line(err_, text);
    }
}

void ConsoleView::show_info(std::string_view, std::string_view text) { write_line(err_, text); }

void ConsoleView::flush_display() { std::fflush(out_); }

bool ConsoleView::stop_requested() { return interrupted(); }

void ConsoleView::write_line(std::FILE* stream, std::string_view text) {
    clear_progress();
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fputc('\n', stream);
    // Lines reach a terminal or a pipe as they happen, in the order they were written.
    std::fflush(stream);
}

void ConsoleView::show_progress(int done, int total, std::string_view archive_name) {
    clear_progress();
    if (progress_columns_ <= 0) return;
    std::string line = "[" + std::to_string(done + 1) + "/" + std::to_string(total) + "] ";
    // One column is left free: a line that fills the last one would wrap on some terminals.
    const std::size_t room = static_cast<std::size_t>(progress_columns_) - 1;
    line = fit(line + std::string(archive_name), room);
    std::fputs(line.c_str(), err_);
    std::fflush(err_);
    progress_shown_ = columns_of(line);
}

void ConsoleView::clear_progress() {
    if (progress_shown_ == 0) return;
    // Spaces rather than an escape sequence: every console understands them.
    std::string blank = "\r";
    blank.append(progress_shown_, ' ');
    blank += '\r';
    std::fputs(blank.c_str(), err_);
    std::fflush(err_);
    progress_shown_ = 0;
}

}  // namespace quenwick::cli
