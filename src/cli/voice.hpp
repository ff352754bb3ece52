#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

namespace quenwick::cli {

// Where the program writes: log and report lines to `out`, notices and errors to `err`;
// `colour` when `err` is a terminal that shows colours and the user has not asked for none
// (NO_COLOR).
struct Console {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    bool colour = false;
};

// The program's one voice on the error stream, as git and ripgrep speak:
//   quenwick-cli: error: the path 'x' does not exist
//   quenwick-cli: note: no archive requires 'wasp'; did you mean 'WASP'?
// "error" in red and "note" in bold on a colour terminal. Each is one line, flushed.
void say_error(const Console& console, std::string_view text);
void say_note(const Console& console, std::string_view text);

// A line as it is, flushed.
void say_line(std::FILE* stream, std::string_view text);

// The failure of the writes to the stream so far, once what it holds is flushed; none when
// everything reached the file, pipe or terminal.
std::error_code write_failure(std::FILE* stream);

// "cannot write to standard output: the disk is full", said on the error stream.
void say_output_failure(const Console& console, const std::error_code& error);

// The system's reason in the voice's words: "permission denied" whatever the system calls it,
// otherwise its own message with a lower-case start and no full stop.
std::string reason_text(const std::error_code& error);

// A message of a sentence's own, to follow a colon: its first letter lowered where it begins a
// word in lower case ("Permission denied" -> "permission denied"), not where it begins a name in
// capitals ("ZIP").
std::string sentence_middle(std::string text);

// Whether colours suit the stream: a terminal, NO_COLOR unset or empty, and TERM not "dumb".
bool colour_wanted(std::FILE* stream);

}  // namespace quenwick::cli
