/*
 * Builds the program's arguments as UTF-8 from the wide Windows command line. program_arguments
 * splits the line with CommandLineToArgvW and converts each argument with to_utf8. It frees the
 * array on every exit. It falls back to the narrow argv only when the split fails.
 */
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <cwchar>
#include <utility>

#include "platform/command_line.hpp"

namespace quenwick {

namespace {

// UTF-16 to UTF-8, refusing what has no UTF-8 form (a lone surrogate) instead of replacing it.
bool to_utf8(const wchar_t* wide, std::string& utf8) {
    const int length = static_cast<int>(wcslen(wide));
    if (length == 0) return true;
    // This sizing call has no buffer. With WC_ERR_INVALID_CHARS, a lone surrogate makes it return
    // 0, which becomes the false below.
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, length, nullptr, 0,
                                         nullptr, nullptr);
    if (size <= 0) return false;
    utf8.resize(static_cast<std::size_t>(size));
    return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, length, utf8.data(), size,
                               nullptr, nullptr) == size;
}

}  // namespace

std::vector<std::string> program_arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        std::string argument;
        if (!to_utf8(wide[i], argument)) {
            // The array is freed before the throw, because the exception leaves the function
            // without reaching the release below.
            LocalFree(wide);
            throw ArgumentNotUnicode{i};
        }
        arguments.push_back(std::move(argument));
    }
    LocalFree(wide);
    return arguments;
}

}  // namespace quenwick
