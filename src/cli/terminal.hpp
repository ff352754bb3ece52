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

// The program's arguments as UTF-8: on Windows from the wide command line, since the narrow
// arguments are in the ANSI code page and lose every character outside it.
std::vector<std::string> utf8_arguments(int argc, char** argv);

}  // namespace quenwick::cli
