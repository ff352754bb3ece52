/*
 * Formats and writes the program's messages on the error stream, and turns system errors into
 * wording that fits after a colon. say_error and say_note build one prefixed line through say,
 * which hands it to say_line to write and flush. reason_text reshapes an error's description with
 * sentence_middle. colour_wanted decides the Console colour flag that say reads.
 */
#include "cli/voice.hpp"

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "cleaning/text/white_space.hpp"
#include "platform/ascii_case.hpp"
#include "platform/console.hpp"
#include "platform/system_error.hpp"

namespace quenwick::cli {

namespace {

constexpr std::string_view program = "quenwick-cli: ";

void say(const Console& console, std::string_view kind, std::string_view colour,
         std::string_view text) {
    std::string line(program);
    if (console.colour) {
        // With colour, only the kind and its colon sit inside the escape, as in
        // "\x1b[1;31merror:\x1b[0m ". The reset keeps the message text uncoloured.
        line.append("\x1b[").append(colour).append("m").append(kind).append(":\x1b[0m ");
    } else {
        line.append(kind).append(": ");
    }
    line.append(text);
    say_line(console.err, line);
}

}  // namespace

void say_error(const Console& console, std::string_view text) {
    say(console, "error", "1;31", text);
}

void say_note(const Console& console, std::string_view text) { say(console, "note", "1", text); }

void say_line(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

std::error_code write_failure(std::FILE* stream) {
    // errno is cleared so that a value left by an earlier call is not reported. When the failure
    // sets no errno, io_error is returned instead.
    errno = 0;
    if (std::fflush(stream) == 0 && std::ferror(stream) == 0) return {};
    return errno != 0 ? std::error_code(errno, std::generic_category())
                      : make_error_code(std::errc::io_error);
}

void say_output_failure(const Console& console, const std::error_code& error) {
    say_error(console, "cannot write to standard output: " + reason_text(error));
}

std::string reason_text(const std::error_code& error) {
    if (error == std::errc::permission_denied) return "permission denied";
    if (error == std::errc::no_such_file_or_directory) return "it does not exist";
    std::string text(trim_white_space(error_description(error)));
    while (!text.empty() && text.back() == '.') text.pop_back();
    return sentence_middle(std::move(text));
}

std::string sentence_middle(std::string text) {
    if (text.size() < 2) return text;
    // Testing both letters keeps capitals that begin a name: "ZIP file" stays as it is, since its
    // second letter is not lower case.
    const bool capital_first = ascii_lower(text[0]) != text[0];
    const bool small_second = ascii_upper(text[1]) != text[1];
    if (capital_first && small_second) text[0] = ascii_lower(text[0]);
    return text;
}

bool colour_wanted(std::FILE* stream) {
    if (!is_terminal(stream)) return false;
    const char* no_colour = std::getenv("NO_COLOR");
    // NO_COLOR set to an empty string does not count as a request for no colour.
    if (no_colour != nullptr && *no_colour != '\0') return false;
    const char* term = std::getenv("TERM");
    if (term != nullptr && std::string_view(term) == "dumb") return false;
    return enable_terminal_colours(stream);
}

}  // namespace quenwick::cli
