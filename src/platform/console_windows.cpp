#include <io.h>
#include <windows.h>

#include "platform/console.hpp"

namespace quenwick {

namespace {

HANDLE handle_of(std::FILE* stream) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

}  // namespace

bool is_terminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

int terminal_columns(std::FILE* stream) {
    if (!is_terminal(stream)) return 0;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(handle_of(stream), &info)) return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

void use_utf8_console() { SetConsoleOutputCP(CP_UTF8); }

bool enable_terminal_colours(std::FILE* stream) {
    DWORD mode = 0;
    if (!GetConsoleMode(handle_of(stream), &mode)) return false;
    return SetConsoleMode(handle_of(stream), mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

bool is_closed_pipe(std::FILE* stream, const std::error_code& error) {
    // The C runtime reads the system's ERROR_NO_DATA ("the pipe is being closed") as EINVAL;
    // nothing else makes a write to a pipe fail.
    return error == std::errc::broken_pipe || GetFileType(handle_of(stream)) == FILE_TYPE_PIPE;
}

void fail_writes_to_closed_pipes() {}

}  // namespace quenwick
