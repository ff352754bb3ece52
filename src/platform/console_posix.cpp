/*
 * On POSIX, isatty tells whether a stream is a terminal and TIOCGWINSZ gives its width; colour and
 * UTF-8 need no setup.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>

#include "platform/console.hpp"

namespace quenwick {

bool is_terminal(std::FILE* stream) { return ::isatty(::fileno(stream)) != 0; }

int terminal_columns(std::FILE* stream) {
    if (!is_terminal(stream)) return 0;
    struct winsize size {};
    if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

void use_utf8_console() {}

bool enable_terminal_colours(std::FILE*) { return true; }

bool is_closed_pipe(std::FILE*, const std::error_code& error) {
    return error == std::errc::broken_pipe;
}

// With SIGPIPE ignored, a write after the reader has gone fails with EPIPE, which is_closed_pipe
// recognises as broken_pipe.
void fail_writes_to_closed_pipes() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace quenwick
