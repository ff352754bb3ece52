/*
 * Reports on and prepares the process's terminal, and gathers the command-line arguments as UTF-8.
 * Each function has a Windows branch built on console and C runtime calls and a POSIX branch built
 * on isatty and ioctl. terminal_columns asks is_terminal first, so a file or pipe gives 0 without
 * a system query. On Windows, utf8_arguments reads the wide command line and converts each
 * argument with to_utf8; it uses argv only when the wide split fails.
 */
#include "cli/terminal.hpp"

#include <cwchar>
#include <utility>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include "platform/command_line.hpp"
#include "platform/utf8_path.hpp"
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace quenwick::cli {

bool is_terminal(std::FILE* stream) {
#ifdef _WIN32
    return _isatty(_fileno(stream)) != 0;
#else
    return ::isatty(::fileno(stream)) != 0;
#endif
}

int terminal_columns(std::FILE* stream) {
    if (!is_terminal(stream)) return 0;
#ifdef _WIN32
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(handle, &info)) return 0;
    // srWindow holds the visible window's inclusive edge columns, so a window from column 0 to 119
    // is 120 wide, whatever the width of the buffer behind it.
    return info.srWindow.Right - info.srWindow.Left + 1;
#else
    struct winsize size {};
    if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
#endif
}

bool enable_terminal_colours(std::FILE* stream) {
#ifdef _WIN32
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (!GetConsoleMode(handle, &mode)) return false;
    // The console's existing mode bits are kept, and only escape processing is added to them.
    return SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
#else
    (void)stream;
    return true;
#endif
}

#ifdef _WIN32
namespace {

// UTF-16 to UTF-8, refusing what has no UTF-8 form (a lone surrogate) instead of replacing it.
bool to_utf8(const wchar_t* wide, std::string& utf8) {
    const int length = static_cast<int>(wcslen(wide));
    // The length is passed explicitly, so the converted text has no terminating null; an empty
    // argument succeeds at once with nothing converted.
    if (length == 0) return true;
    // This first call has no buffer and returns the byte count needed. With WC_ERR_INVALID_CHARS,
    // a lone surrogate makes it fail with 0 instead of becoming a replacement character.
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, length, nullptr, 0,
                                         nullptr, nullptr);
    if (size <= 0) return false;
    utf8.resize(static_cast<std::size_t>(size));
    return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, length, utf8.data(), size,
                               nullptr, nullptr) == size;
}

}  // namespace
#endif

void use_utf8_console() {
#ifdef _WIN32
    SetConsoleOutputCP(CP_UTF8);
#endif
}

std::vector<std::string> utf8_arguments(int argc, char** argv) {
    std::vector<std::string> arguments;
#ifdef _WIN32
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide != nullptr) {
        for (int i = 0; i < count; ++i) {
            std::string argument;
            if (!to_utf8(wide[i], argument)) {
                // The array from CommandLineToArgvW is released before the throw, because the
                // exception skips the release further down.
                LocalFree(wide);
                throw ArgumentNotUnicode{i};
            }
            arguments.push_back(std::move(argument));
        }
        LocalFree(wide);
        return mend_quoted_backslashes(arguments);
    }
#endif
    // Reached on every POSIX build, and on Windows when the wide split failed; the narrow argv is
    // taken unchanged.
    arguments.assign(argv, argv + argc);
    return arguments;
}

}  // namespace quenwick::cli
