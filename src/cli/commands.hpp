#pragma once

#include <string>
#include <system_error>
#include <vector>

#include "cli/voice.hpp"

namespace quenwick::cli {

// The program's exit statuses.
enum ExitStatus : int {
    exit_success = 0,          // every archive was handled without an error
    exit_failure = 1,          // an archive failed, a folder could not be listed, or nothing to do
    exit_usage = 2,            // a usage error, or a path that does not exist
    exit_interrupted = 130,    // stopped by Ctrl+C after the archive in hand
    exit_output_closed = 141,  // the output's reader went away (as SIGPIPE would end a program)
};

// How a command ends when standard output could not be written: without a word when its
// reader has gone (141), else said as an error (1).
int output_failure_status(const Console& console, const std::error_code& failure);

// What every command works on: paths, each taken as the window takes its path (a .miz archive,
// or a folder's archives directly inside it), in the order given; with `recursive` a folder's
// subfolders too.
struct Paths {
    std::vector<std::string> texts;
    bool recursive = false;
};

// quenwick-cli clean PATH... (--radical | --mods "A, B") [--dry-run] [--quiet]
struct CleanRequest {
    Paths paths;
    bool radical = false;
    std::string mods;
    bool dry_run = false;
    bool quiet = false;
};
int clean_command(const CleanRequest& request, const Console& console);

// quenwick-cli list PATH... [--json]: the mods each archive requires, then each mod's count.
struct ListRequest {
    Paths paths;
    bool json = false;
};
int list_command(const ListRequest& request, const Console& console);

// quenwick-cli restore PATH... [--original] [--quiet]: every backup (or with `originals` every
// first original, "X.miz.original") at the paths put back over its archive.
struct RestoreRequest {
    Paths paths;
    bool originals = false;
    bool quiet = false;
};
int restore_command(const RestoreRequest& request, const Console& console);

}  // namespace quenwick::cli
