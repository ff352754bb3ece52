#pragma once

#include <cstdio>
#include <string>

namespace quenwick::cli {

// The program's exit statuses.
enum ExitStatus : int {
    exit_success = 0,        // every archive was handled without an "Error: " status
    exit_failure = 1,        // at least one archive (or the folder's listing) failed
    exit_usage = 2,          // a usage error, or a path that does not exist
    exit_interrupted = 130,  // stopped by Ctrl+C after the archive in hand
};

// Where a command writes: log and report lines to `out`, notices and errors to `err`.
struct Console {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
};

// quenwick-cli clean PATH (--radical | --mods "A, B"): the cleaning run of the window.
int clean_command(const std::string& path_text, bool radical, const std::string& mods,
                  const Console& console);

// quenwick-cli list PATH [--json]: the mods each archive requires, then each mod's count.
int list_command(const std::string& path_text, bool json, const Console& console);

// quenwick-cli restore PATH: every backup at PATH put back over its archive.
int restore_command(const std::string& path_text, const Console& console);

}  // namespace quenwick::cli
