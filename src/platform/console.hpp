#pragma once

#include <cstdio>
#include <system_error>

namespace quenwick {

// True when the stream is an interactive terminal (a console on Windows), not a file or a pipe.
bool is_terminal(std::FILE* stream);

// The terminal's width in columns, or 0 when the stream is no terminal or does not say.
int terminal_columns(std::FILE* stream);

// Makes the console show the program's UTF-8 output as UTF-8 (Windows; nothing elsewhere).
void use_utf8_console();

// Lets the terminal show colour escapes (a Windows console takes them once asked); false when
// it cannot.
bool enable_terminal_colours(std::FILE* stream);

// Whether a failed write to the stream failed because the reader of its pipe has gone (`| head`),
// which ends a program without a word, rather than for a fault that must be said (a full disk).
bool is_closed_pipe(std::FILE* stream, const std::error_code& error);

// Makes a write to a pipe whose reader has gone fail (EPIPE) instead of ending the process
// (SIGPIPE), so that the program sees it and ends in its own way (nothing to do on Windows).
void fail_writes_to_closed_pipes();

}  // namespace quenwick
