#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace quenwick::cli {

// True when the stream is an interactive terminal (a console on Windows), not a file or a pipe.
bool is_terminal(std::FILE* stream);

// The terminal's width in columns, or 0 when the stream is no terminal or does not say.
int terminal_columns(std::FILE* stream);

// Makes the console show the program's UTF-8 output as UTF-8 (Windows; nothing elsewhere).
void use_utf8_console();

// Lets the terminal show colour escapes (a Windows console takes them once asked); false when
// it cannot.
bool enable_terminal_colours(std::FILE* stream);

// An argument that is no Unicode text: on Windows one that holds a lone UTF-16 surrogate.
struct ArgumentNotUnicode {
    int position;  // from 1, after the program's name
};

// The program's arguments as UTF-8: on Windows from the wide command line, since the narrow
// arguments are in the ANSI code page and lose every character outside it. Throws
// ArgumentNotUnicode for an argument that cannot be UTF-8.
std::vector<std::string> utf8_arguments(int argc, char** argv);

}  // namespace quenwick::cli
